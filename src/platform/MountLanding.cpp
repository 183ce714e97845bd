#include "MountLanding.h"

#include "Volumes.h"

#include <QFile>
#include <QHash>

#include <memory>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::MountLanding {
namespace {

// The kernel's own table of this process, never a replacement: the gate
// judges the mounts the process really sees.
constexpr const char *kMountInfo = "/proc/self/mountinfo";

bool within(const QString &root, const QString &path)
{
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || (path.startsWith(root) && path.size() > root.size() && path[root.size()] == QLatin1Char('/'));
}

// A mount path with a tail ("" or beginning with "/") put after it.
QString joined(const QString &base, QStringView tail)
{
    if (base == QLatin1String("/"))
        return tail.isEmpty() ? base : tail.toString();
    return base + tail.toString();
}

struct Table {
    std::vector<MountEntry> entries;
    QHash<int, qsizetype> byId;
    // Mount id -> the path of the folder it shows, under the first mount
    // that showed it; only for mounts made after such a mount.
    QHash<int, QString> sources;
    QStringList elsewherePoints;
};

std::shared_ptr<const Table> build(const QByteArray &text)
{
    auto table = std::make_shared<Table>();
    table->entries = Volumes::parseMountInfo(text);
    const auto &entries = table->entries;
    QHash<QString, std::vector<qsizetype>> byDevice;
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        table->byId.insert(entries[i].mountId, i);
        byDevice[entries[i].majorMinor].push_back(i);
    }
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        const MountEntry &m = entries[i];
        // The folder is judged where the first mount of its file system that
        // shows it shows it. The table lists mounts in the order they were
        // made, and a bind is always made after the mount it copies, so the
        // first is the folder's own place: a bind of ~/Private into an
        // approved folder is judged as ~/Private, while a home mounted at
        // start stays itself when its file system's top is mounted elsewhere
        // later (as snapshot tools do).
        qsizetype best = i;
        for (const qsizetype j : byDevice.value(m.majorMinor)) {
            if (within(entries[j].root, m.root)) {
                best = j;
                break;
            }
        }
        if (best == i)
            continue;
        const MountEntry &shower = entries[best];
        const QStringView tail = QStringView(m.root).mid(shower.root == QLatin1String("/") ? 0 : shower.root.size());
        table->sources.insert(m.mountId, joined(shower.mountPoint, tail == QLatin1String("/") ? QStringView() : tail));
        table->elsewherePoints.append(m.mountPoint);
    }
    return table;
}

class Cache
{
public:
    // The table of now: read again when the kernel marked it changed (an
    // exceptional condition on the open table after any mount, unmount or
    // move), or when `force`.
    std::shared_ptr<const Table> current(bool force = false)
    {
        std::lock_guard guard(m_lock);
        if (m_fd < 0)
            m_fd = ::open(kMountInfo, O_RDONLY | O_CLOEXEC);
        bool stale = force || !m_table || m_fd < 0;
        if (!stale) {
            pollfd p{m_fd, POLLPRI, 0};
            stale = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
        }
        if (stale)
            m_table = build(readAll());
        return m_table;
    }

private:
    QByteArray readAll()
    {
        QByteArray text;
        if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
            QFile file(QString::fromLatin1(kMountInfo));
            if (file.open(QIODevice::ReadOnly))
                text = file.readAll();
            return text;
        }
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, got);
        }
        return text;
    }

    std::mutex m_lock;
    int m_fd = -1;
    std::shared_ptr<const Table> m_table;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// The mount the path (or, for a name not there yet, its deepest existing
// folder) lies on, as the kernel says; 0 when it cannot say.
int mountIdOf(const QString &path)
{
    QByteArray p = QFile::encodeName(path);
    for (;;) {
        struct statx sx {};
        if (::statx(AT_FDCWD, p.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) == 0)
            return (sx.stx_mask & STATX_MNT_ID) ? int(sx.stx_mnt_id) : 0;
        if ((errno != ENOENT && errno != ENOTDIR) || p == "/")
            return 0;
        const qsizetype slash = p.lastIndexOf('/');
        p.truncate(slash <= 0 ? 1 : slash);
    }
}

// The table's entry the path lies on by text: the deepest mount point that
// holds it, the later of two on one point.
const MountEntry *byText(const Table &table, const QString &path)
{
    const MountEntry *best = nullptr;
    for (const MountEntry &e : table.entries) {
        if (within(e.mountPoint, path) && (!best || e.mountPoint.size() >= best->mountPoint.size()))
            best = &e;
    }
    return best;
}

} // namespace

Landing of(const QString &canonicalPath)
{
    auto table = cache().current();
    const auto near = [&] {
        for (const QString &point : table->elsewherePoints) {
            if (within(point, canonicalPath))
                return true;
        }
        return false;
    };
    if (!near())
        return {};
    const int id = mountIdOf(canonicalPath);
    if (id > 0 && !table->byId.contains(id))
        table = cache().current(true); // mounted since the table was read
    const auto found = table->byId.constFind(id);
    const MountEntry *mount = found != table->byId.constEnd() ? &table->entries[*found] : byText(*table, canonicalPath);
    if (!mount)
        return {Landing::Kind::Unknown, {}};
    const auto source = table->sources.constFind(mount->mountId);
    if (source == table->sources.constEnd())
        return {};
    if (!within(mount->mountPoint, canonicalPath))
        return {Landing::Kind::Unknown, {}};
    const QStringView tail = QStringView(canonicalPath).mid(mount->mountPoint == QLatin1String("/") ? 0 : mount->mountPoint.size());
    return {Landing::Kind::Elsewhere, joined(*source, tail == QLatin1String("/") ? QStringView() : tail)};
}

} // namespace quimo::MountLanding
