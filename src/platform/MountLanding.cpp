#include "MountLanding.h"

#include "Volumes.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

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

// One character of an option as the table wrote it: `escaped` when it came
// from a \ooo (the table's own escape), so it is never a separator.
struct Written {
    char c;
    bool escaped;
};

std::vector<Written> decodeTable(QByteArrayView text)
{
    std::vector<Written> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const QByteArrayView digits = text.sliced(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '7'; })) {
                out.push_back({char(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')), true});
                i += 3;
                continue;
            }
        }
        out.push_back({text[i], false});
    }
    return out;
}

// An overlay option's folders. The table escapes the separators that are
// part of a name (",", " ", "\\" as \ooo), and the folder names keep the
// overlay's own escape: a backslash makes the next character part of the
// name ("\\:" for a colon); a bare ":" parts the lower folders ("::" before
// data-only ones).
QStringList overlayFolders(const std::vector<Written> &value, bool list)
{
    QStringList folders;
    QByteArray current;
    for (size_t i = 0; i < value.size(); ++i) {
        const Written w = value[i];
        if (w.c == '\\' && i + 1 < value.size()) {
            current.append(value[++i].c);
        } else if (list && w.c == ':' && !w.escaped) {
            if (!current.isEmpty())
                folders.append(QFile::decodeName(current));
            current.clear();
        } else {
            current.append(w.c);
        }
    }
    if (!current.isEmpty())
        folders.append(QFile::decodeName(current));
    return folders;
}

struct Table {
    std::vector<MountEntry> entries;
    QHash<int, qsizetype> byId;
    // Mount id -> the path of the folder it shows, under the first mount
    // that showed it; only for mounts made after such a mount.
    QHash<int, QString> sources;
    // Device -> the folders of this machine its file system shows.
    QHash<QString, QStringList> shownByDevice;
    // The mount points below which a path may land elsewhere or show other folders.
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
    // The system's root is exempt: what it is made of (a live system's
    // layers, a container's image) is named before anything else exists and
    // holds the whole system, approved folders and all.
    QSet<QString> rootDevices;
    for (const MountEntry &m : entries) {
        if (m.mountPoint == QLatin1String("/"))
            rootDevices.insert(m.majorMinor);
    }
    for (const MountEntry &m : entries) {
        if (rootDevices.contains(m.majorMinor))
            continue;
        const QStringList shown = foldersShownBy(m);
        if (shown.isEmpty())
            continue;
        QStringList &known = table->shownByDevice[m.majorMinor];
        for (const QString &f : shown) {
            if (!known.contains(f))
                known.append(f);
        }
    }
    for (const MountEntry &m : entries) {
        if (table->shownByDevice.contains(m.majorMinor) && !table->elsewherePoints.contains(m.mountPoint))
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

QStringList foldersShownBy(const MountEntry &entry)
{
    QStringList folders;
    if (entry.fsType == QLatin1String("overlay")) {
        // Options are parted by a bare ","; keys are the overlay's own.
        const std::vector<Written> all = decodeTable(QByteArrayView(entry.superOptions));
        size_t start = 0;
        for (size_t i = 0; i <= all.size(); ++i) {
            if (i < all.size() && !(all[i].c == ',' && !all[i].escaped))
                continue;
            const std::vector<Written> option(all.begin() + qsizetype(start), all.begin() + qsizetype(i));
            start = i + 1;
            const auto eq = std::find_if(option.begin(), option.end(), [](Written w) { return w.c == '=' && !w.escaped; });
            if (eq == option.end())
                continue;
            QByteArray key;
            for (auto it = option.begin(); it != eq; ++it)
                key.append(it->c);
            const std::vector<Written> value(eq + 1, option.end());
            if (key == "lowerdir")
                folders += overlayFolders(value, true);
            else if (key == "upperdir" || key == "workdir" || key == "lowerdir+" || key == "datadir+")
                folders += overlayFolders(value, false);
        }
        return folders;
    }
    if (!entry.source.startsWith(QLatin1Char('/')) || entry.source.startsWith(QLatin1String("/dev/")))
        return folders;
    struct stat st {};
    if (::stat(QFile::encodeName(entry.source).constData(), &st) == 0 ? S_ISDIR(st.st_mode)
                                                                      : entry.fsType.startsWith(QLatin1String("fuse")))
        folders.append(entry.source);
    return folders;
}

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
        return {Landing::Kind::Unknown, {}, {}};
    const QStringList shows = table->shownByDevice.value(mount->majorMinor);
    const auto source = table->sources.constFind(mount->mountId);
    if (source == table->sources.constEnd())
        return {Landing::Kind::Own, {}, shows, mount->mountPoint};
    if (!within(mount->mountPoint, canonicalPath))
        return {Landing::Kind::Unknown, {}, shows, mount->mountPoint};
    const QStringView tail = QStringView(canonicalPath).mid(mount->mountPoint == QLatin1String("/") ? 0 : mount->mountPoint.size());
    return {Landing::Kind::Elsewhere, joined(*source, tail == QLatin1String("/") ? QStringView() : tail), shows,
            mount->mountPoint};
}

} // namespace quimo::MountLanding
