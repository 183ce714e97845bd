/*
 * Opens a file once, waits for it to stop changing, and later checks its path again. capture()
 * makes the first source, settled() polls that source's descriptor and makes a second one over a
 * duplicate, and the two path checks compare the open file with what the file system shows now.
 * Device and inode numbers decide whether two looks saw the same file; names do not.
 */
#include "DragCopySource.h"

#include "CanonicalPath.h"
#include "FileAccessPolicy.h"

#include <QFile>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace {

// The access policy answers by the settings in force at the call, so a path that passed at capture
// can be refused at export.
bool pathPasses(const QString &path, const QStringList &roots, const QStringList &forbiddenRoots)
{
    return FileAccessPolicy::allows(path, roots) && !CanonicalPath::isInside(path, forbiddenRoots);
}

// The modification time is kept to the nanosecond so that a rewrite of the same length can still
// show as a change.
struct Stamp {
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanos = 0;
    bool operator==(const Stamp &) const = default;
};

std::expected<Stamp, DragCopyError> stampOf(int descriptor)
{
    struct stat st {};
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(DragCopyError::fileUnavailable());
    return Stamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

} // namespace

const QStringList DragCopySource::kPartialExtensions = {
    QStringLiteral("crdownload"), QStringLiteral("part"), QStringLiteral("download"), QStringLiteral("tmp"),
    QStringLiteral("partial"),    QStringLiteral("dwl"),  QStringLiteral("dwl2"),
};

DragCopySource::DragCopySource(int descriptor, QString filename, qint64 size)
    : m_descriptor(descriptor), m_filename(std::move(filename)), m_size(size)
{
}

DragCopySource::~DragCopySource()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::optional<QString> DragCopySource::pathOfDescriptor(int descriptor)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink adds no closing zero and cuts a long path silently, so a full buffer counts as cut.
    // Pipes and sockets give text such as "pipe:[123]", which does not start with a slash.
    if (length <= 0 || size_t(length) >= sizeof buffer || buffer[0] != '/')
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

std::expected<std::shared_ptr<DragCopySource>, DragCopyError> DragCopySource::capture(const QString &path, const QStringList &roots,
                                                                                     const QStringList &forbiddenRoots, bool allowEmpty)
{
    const auto unavailable = std::unexpected(DragCopyError::fileUnavailable());
    if (!path.startsWith(QLatin1Char('/')))
        return unavailable;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must not come first: "film.mp4.PART" is refused as "part", while a file named just
    // ".part" has no extension here and goes on to the next test.
    if (dot > 0 && kPartialExtensions.contains(name.mid(dot + 1).toLower()))
        return unavailable;
    if (!pathPasses(path, roots, forbiddenRoots))
        return unavailable;

    const QByteArray bytes = QFile::encodeName(path);
    struct stat before {};
    // Looking before opening keeps links, pipes and devices from being opened at all in the usual
    // case.
    if (::lstat(bytes.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return unavailable;
    // Something else may take the path after the look above: O_NONBLOCK keeps a pipe from holding
    // up the open, and O_NOFOLLOW refuses a link.
    const int descriptor = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return unavailable;
    // Owns the descriptor from here, so every refusal below closes it.
    std::shared_ptr<DragCopySource> source(new DragCopySource(descriptor, name, 0));

    struct stat opened {};
    // The opened file must be the very one looked at before, or the path changed hands in between.
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
        return unavailable;
    if (opened.st_size < 0 || (opened.st_size == 0 && !allowEmpty))
        return unavailable;
    // The path test ran before the open, and a folder on the way may be a link or may have been
    // swapped since. The path of the descriptor itself is therefore judged by the same rules.
    const auto present = pathOfDescriptor(descriptor);
    if (!present || !pathPasses(*present, roots, forbiddenRoots))
        return unavailable;
    source->m_size = opened.st_size;
    return source;
}

// The task reads this object's members after each wait, so the source, and a clock passed in, must
// outlive it.
QCoro::Task<std::expected<SharedRef<DragCopySource>, DragCopyError>>
DragCopySource::settled(Clock::Duration deadline, Clock::Duration interval, bool allowEmpty, Validation validating, CancellationToken token,
                        Clock *clock) const
{
    Clock &time = clock ? *clock : Clock::system();
    auto previous = stampOf(m_descriptor);
    if (!previous)
        co_return std::unexpected(previous.error());
    if (time.now() >= deadline)
        co_return std::unexpected(DragCopyError::stillChanging());
    bool confirmed = false;
    // Success takes two equal comparisons in a row. Sizes 100, 200, 200, 200 with matching times
    // settle at the third poll: the first resets the count, the second sets `confirmed`, the third
    // answers.
    for (;;) {
        if (!co_await time.sleep(interval, token) || token.isCancelled())
            co_return std::unexpected(DragCopyError::cancelled());
        // Asked after each wait and before the stamp is judged, so no source is answered without a
        // check made since the last wait.
        if (validating) {
            const auto same = co_await validating();
            if (!same)
                co_return std::unexpected(same.error());
            if (!*same)
                co_return std::unexpected(DragCopyError::replaced());
        }
        const auto current = stampOf(m_descriptor);
        if (!current)
            co_return std::unexpected(current.error());
        bool settledNow = false;
        bool flag = false;
        if (*current == *previous) {
            if (current->size > 0) {
                settledNow = confirmed;
                flag = true;
            } else {
                // Without allowEmpty an empty file never counts as confirmed, so it is polled
                // until it gains data or the deadline passes.
                settledNow = allowEmpty && confirmed;
                flag = allowEmpty;
            }
        }
        if (settledNow) {
            // Each source closes its own descriptor, so the new one needs a duplicate. Duplicates
            // share one file offset, which is why the data is best read at explicit positions.
            const int duplicate = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
            if (duplicate < 0)
                co_return std::unexpected(DragCopyError::fileUnavailable());
            co_return SharedRef<DragCopySource>{std::shared_ptr<DragCopySource>(new DragCopySource(duplicate, m_filename, current->size))};
        }
        // Tested after the stamps, so a file that settles at the last poll still succeeds.
        if (time.now() >= deadline)
            co_return std::unexpected(DragCopyError::stillChanging());
        previous = current;
        confirmed = flag;
    }
}

std::expected<bool, DragCopyError> DragCopySource::pathWasReplaced(const QString &path) const
{
    struct stat opened {};
    if (::fstat(m_descriptor, &opened) != 0)
        return std::unexpected(DragCopyError::fileUnavailable());
    struct stat atPath {};
    // A link now at the path is looked at itself and not followed, so it counts as another file
    // even if it leads to the open one.
    if (::lstat(QFile::encodeName(path).constData(), &atPath) != 0) {
        if (errno == ENOENT)
            return false; // the file left the path, nothing took its place
        return std::unexpected(DragCopyError::fileUnavailable());
    }
    return atPath.st_dev != opened.st_dev || atPath.st_ino != opened.st_ino;
}

std::expected<void, DragCopyError> DragCopySource::validateExportAccess(const QString &original, const QStringList &roots,
                                                                       const QStringList &forbiddenRoots) const
{
    const auto unavailable = std::unexpected(DragCopyError::fileUnavailable());
    if (!pathPasses(original, roots, forbiddenRoots))
        return unavailable;
    struct stat st {};
    if (::fstat(m_descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return unavailable;
    // This comes before the path lookup because /proc adds " (deleted)" to the path of a removed
    // file, which would then be judged under a wrong name.
    if (st.st_nlink == 0)
        return {}; // deleted while open: the data still reads, no path is left to check
    const auto present = pathOfDescriptor(m_descriptor);
    if (!present || !pathPasses(*present, roots, forbiddenRoots))
        return unavailable;
    return {};
}

} // namespace quimo
