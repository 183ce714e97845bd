/*
 * Stages copies of open source files in a private folder and manages how long they stay. A staging
 * sweeps old entries, tests the budget and the free space, copies, verifies, and only then marks
 * the entry live and wraps it in a snapshot. Dropping the snapshot takes just the live mark away;
 * the files go in a later sweep, or at once when the copies of their source are discarded. The
 * live set, the source identities and the hook sit in one shared State, and the jobs that touch
 * them are queued on the cache's executor, so they need no lock.
 */
#include "DragCopyCache.h"

#include "DragCopyExport.h"
#include "DragCopyFootprint.h"
#include "DragCopySource.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quimo {

namespace {

using FileOps::Descriptor;

// O_NOFOLLOW with O_DIRECTORY makes the open fail on a link or a plain file under the last name,
// so opening a single component is also the test that it is a real folder.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// realpath needs the path to exist, so a folder not made yet comes back unchanged. Roots pass
// through here because openPrivateRoot refuses links: a data folder reached through one could not
// be opened otherwise.
QString resolvedOrAsIs(const QString &path)
{
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buffer))
        return QFile::decodeName(buffer);
    return path;
}

// Every component from "/" down is created when missing (0700) and opened
// without following a link, so a link anywhere on the way is refused.
std::expected<Descriptor, DragCopyError> openPrivateRoot(const QString &root)
{
    Descriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
        return std::unexpected(DragCopyError::fileUnavailable());
    for (const QString &part : root.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray name = QFile::encodeName(part);
        // EEXIST says nothing about what holds the name; the openat that follows decides whether
        // it is a folder.
        if (::mkdirat(current.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(DragCopyError::fileUnavailable());
        Descriptor next(::openat(current.get(), name.constData(), kDirectoryFlags));
        if (!next.valid())
            return std::unexpected(DragCopyError::fileUnavailable());
        current = std::move(next);
    }
    return current;
}

// The names in a folder (without "." and ".."), read through a duplicate of
// the descriptor.
std::expected<std::vector<QByteArray>, int> listNames(int directory)
{
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
    // the caller's stays open. Both share one read position, which is why the stream is rewound: a
    // second listing through the same descriptor would otherwise start at the end.
    const int duplicate = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return std::unexpected(errno);
    DIR *dir = ::fdopendir(duplicate);
    if (!dir) {
        const int error = errno;
        ::close(duplicate);
        return std::unexpected(error);
    }
    ::rewinddir(dir);
    std::vector<QByteArray> names;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Saved before closedir, which may set errno itself.
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        return std::unexpected(error);
    return names;
}

std::optional<QUuid> entryId(const QByteArray &name)
{
    // Without braces a UUID is 32 hex digits and 4 hyphens, 36 characters; the braced form has 38
    // and is turned away. A name that yields no id is left alone by the sweep and the discard
    // alike.
    if (name.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(QLatin1String(name));
    if (id.isNull())
        return std::nullopt;
    return id;
}

// toString writes lower-case digits. The folder is created, touched and named in the snapshot's
// url in upper case, so all three take the name from here.
QString entryName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// False for a link, whatever it leads to, and for a name that is gone.
bool isRegularAt(int directory, const QByteArray &name)
{
    struct stat st {};
    return ::fstatat(directory, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The change time is compared because a writer can set the modification time back but not, by
// ordinary calls, this one. The access time is left out, since reading the source for the copy may
// move it.
bool sameStatus(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

// Touched on the strand only.
struct DragCopyCache::State {
    // A finished staging adds an entry, a release or a discard takes it out, and the sweep spares
    // what is in here at any age.
    QSet<QUuid> live;
    QHash<QUuid, std::pair<quint64, quint64>> sources; // device and inode of each entry's file, this run
    std::function<void(Point, int)> hook;
};

namespace {

// The folder's modification time is the 48-hour clock the sweep reads, and futimens with null sets
// it to now. The copy's own times are not touched, since a later run recognises the copy by them.
void touchEntry(const QString &root, const QUuid &id)
{
    auto rootFD = openPrivateRoot(root);
    if (!rootFD)
        return;
    Descriptor entry(::openat(rootFD->get(), QFile::encodeName(entryName(id)).constData(), kDirectoryFlags));
    if (entry.valid())
        ::futimens(entry.get(), nullptr);
}

// Removes released entries not handed out for 48 hours and answers the bytes
// held by every entry that remains.
std::expected<qint64, DragCopyError> sweepAndMeasure(int rootFD, const QSet<QUuid> &live)
{
    const auto names = listNames(rootFD);
    if (!names)
        return std::unexpected(DragCopyError::system(names.error()));
    const qint64 now = qint64(::time(nullptr));
    qint64 sum = 0;
    for (const QByteArray &name : *names) {
        const auto id = entryId(name);
        struct stat st {};
        if (!id || ::fstatat(rootFD, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue; // not ours: never removed, never counted
        // Strictly more than 172,800 seconds, so a folder of exactly that age stays until a later
        // sweep. Entries of an earlier run are not in the live set, so their age alone decides.
        if (now - qint64(st.st_mtim.tv_sec) > DragCopyCache::kRetentionSeconds && !live.contains(*id)) {
            Descriptor entry(::openat(rootFD, name.constData(), kDirectoryFlags));
            if (entry.valid()) {
                const auto files = listNames(entry.get());
                if (!files)
                    return std::unexpected(DragCopyError::system(files.error()));
                for (const QByteArray &file : *files)
                    if (isRegularAt(entry.get(), file))
                        ::unlinkat(entry.get(), file.constData(), 0);
                entry.reset();
                ::unlinkat(rootFD, name.constData(), AT_REMOVEDIR); // a folder that is not empty stays
            }
        }
        // Reached by expired entries too: a folder just removed fails to open and is skipped,
        // while one that kept something is measured like the rest.
        Descriptor entry(::openat(rootFD, name.constData(), kDirectoryFlags));
        if (!entry.valid())
            continue;
        const auto files = listNames(entry.get());
        if (!files)
            continue;
        for (const QByteArray &file : *files) {
            if (!isRegularAt(entry.get(), file))
                continue;
            // O_NONBLOCK keeps the open from waiting should the name have become a pipe since
            // isRegularAt looked.
            Descriptor copy(::openat(entry.get(), file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
            if (!copy.valid())
                return std::unexpected(DragCopyError::noSpace());
            const auto footprint = DragCopyFootprint::read(copy.get());
            // The limit is tested by subtraction, before the addition could overflow. A copy whose
            // footprint cannot be read fails the whole staging instead of counting as zero.
            if (!footprint || sum > std::numeric_limits<qint64>::max() - footprint->total)
                return std::unexpected(DragCopyError::noSpace());
            sum += footprint->total;
        }
    }
    return sum;
}

// The private root as it is, made nowhere: without it there is nothing to remove.
std::optional<Descriptor> openExistingRoot(const QString &root)
{
    Descriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QString &part : root.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Tests what the previous component gave; the result for the last one is tested after the
        // loop.
        if (!current.valid())
            return std::nullopt;
        current = Descriptor(::openat(current.get(), QFile::encodeName(part).constData(), kDirectoryFlags));
    }
    if (!current.valid())
        return std::nullopt;
    return current;
}

// Relies on stageNow giving the copy its source's modification time, to the nanosecond. A source
// edited since has another size or time and no longer matches by this test.
bool copyOfMark(const struct stat &st, const DragCopyCache::SourceMark &mark)
{
    return S_ISREG(st.st_mode) && st.st_size == mark.size && st.st_mtim.tv_sec == mark.modifiedSeconds
           && st.st_mtim.tv_nsec == mark.modifiedNanoseconds;
}

// Takes an entry's regular files and then its folder away; anything else in
// it keeps the folder.
void removeEntry(int rootFD, const QByteArray &name)
{
    Descriptor entry(::openat(rootFD, name.constData(), kDirectoryFlags));
    if (!entry.valid())
        return;
    if (const auto files = listNames(entry.get())) {
        for (const QByteArray &file : *files)
            if (isRegularAt(entry.get(), file))
                ::unlinkat(entry.get(), file.constData(), 0);
    }
    entry.reset();
    ::unlinkat(rootFD, name.constData(), AT_REMOVEDIR);
}

} // namespace

DragCopySnapshot::DragCopySnapshot(QString url, QUuid id, std::shared_ptr<DragCopyCache> cache)
    : m_url(std::move(url)), m_id(id), m_cache(std::move(cache))
{
}

DragCopySnapshot::~DragCopySnapshot()
{
    // The id is copied because the job may run after this object is gone. The 48 hours count from
    // the last touch and not from this release, so an old entry can go in the very next staging.
    m_cache->post([id = m_id](DragCopyCache::State &state) { state.live.remove(id); });
}

void DragCopySnapshot::exported() const
{
    // A discard may have taken the entry while its snapshot still exists; the live test then makes
    // this do nothing.
    m_cache->post([id = m_id, root = m_cache->root()](DragCopyCache::State &state) {
        if (state.live.contains(id))
            touchEntry(root, id);
    });
}

DragCopyCache::DragCopyCache(QString root, qint64 budget) : m_root(std::move(root)), m_budget(budget), m_state(std::make_shared<State>()) {}

std::shared_ptr<DragCopyCache> DragCopyCache::shared()
{
    static const std::shared_ptr<DragCopyCache> instance = create();
    return instance;
}

QString DragCopyCache::defaultRoot()
{
    return resolvedOrAsIs(AppPaths::dataDir()) + QStringLiteral("/DragCopies");
}

std::shared_ptr<DragCopyCache> DragCopyCache::create(std::optional<QString> root, qint64 budget)
{
    QString folder = defaultRoot();
    if (root) {
        QString given = *root;
        // Trailing slashes go first so that the last component is a real name: "/tmp/copies/"
        // becomes "/tmp/copies" and splits at index 4 into "/tmp" and "copies". Only the parent is
        // resolved, so a link in the last place is still refused when the root is opened.
        while (given.size() > 1 && given.endsWith(QLatin1Char('/')))
            given.chop(1);
        const qsizetype slash = given.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : given.left(slash);
        const QString resolved = resolvedOrAsIs(parent);
        // For a root right below "/" the parent is replaced by nothing, which gives "/copies" and
        // not "//copies".
        folder = (resolved == QLatin1String("/") ? QString() : resolved) + QLatin1Char('/') + given.mid(slash + 1);
    }
    // The constructor is private, so make_shared cannot reach it. A shared_ptr has to own the
    // object, because staging and discarding call shared_from_this to keep the cache alive until
    // their job has run.
    return std::shared_ptr<DragCopyCache>(new DragCopyCache(folder, budget));
}

void DragCopyCache::post(std::function<void(State &)> job) const
{
    // The job holds a share of the state and not of the cache, so it does not depend on the cache
    // object itself.
    m_executor.post([state = m_state, job = std::move(job)] { job(*state); });
}

void DragCopyCache::setHookForTesting(std::function<void(Point, int)> hook)
{
    // Queued like the other jobs, so the hook never changes in the middle of a staging.
    post([hook = std::move(hook)](State &state) { state.hook = hook; });
}

QCoro::Task<void> DragCopyCache::touch(QUuid id)
{
    auto task = m_executor.run([state = m_state, id, root = m_root] {
        if (state->live.contains(id))
            touchEntry(root, id);
    });
    co_await task;
}

QCoro::Task<void> DragCopyCache::release(QUuid id)
{
    auto task = m_executor.run([state = m_state, id] { state->live.remove(id); });
    co_await task;
}

QCoro::Task<QSet<QUuid>> DragCopyCache::liveEntries()
{
    // The set is copied on the strand; jobs that run later may already have outdated the answer.
    auto task = m_executor.run([state = m_state] { return state->live; });
    co_return co_await task;
}

QCoro::Task<DragCopyCache::Staged> DragCopyCache::stage(std::shared_ptr<const DragCopySource> source, bool allowClone,
                                                       CancellationToken token)
{
    // The job holds the cache, the source and the token, so the caller may drop its own references
    // while the copy waits its turn.
    auto task = m_executor.run([self = shared_from_this(), source, allowClone, token] { return self->stageNow(*source, allowClone, token); });
    co_return co_await task;
}

DragCopyCache::Staged DragCopyCache::stageNow(const DragCopySource &source, bool allowClone, const CancellationToken &token)
{
    State &state = *m_state;
    if (token.isCancelled())
        return std::unexpected(DragCopyError::cancelled());

    // This first footprint is the reference for the whole staging: the source is held against it
    // before each attempt, and source and copy both at the end.
    const auto footprint = DragCopyFootprint::read(source.descriptor());
    if (!footprint)
        return std::unexpected(footprint.error());
    if (footprint->size != source.size())
        return std::unexpected(DragCopyError::stillChanging());
    if (footprint->total > kLargestCopy)
        return std::unexpected(DragCopyError::of(DragCopyFailure::kTooLarge));

    auto rootFD = openPrivateRoot(m_root);
    // mkdirat gives its mode only to folders it makes, so a root that already existed gets 0700
    // here.
    if (!rootFD || ::fchmod(rootFD->get(), 0700) != 0)
        return std::unexpected(DragCopyError::fileUnavailable());
    const auto used = sweepAndMeasure(rootFD->get(), state.live);
    if (!used)
        return std::unexpected(used.error());
    // The first test keeps the subtraction from going below zero. With the default budget and a
    // footprint of 1,000,000,000, the entries left by the sweep may hold up to 7,589,934,592.
    if (footprint->total > m_budget || *used > m_budget - footprint->total)
        return std::unexpected(DragCopyError::noSpace());
    struct statvfs volume {};
    if (::fstatvfs(rootFD->get(), &volume) != 0)
        return std::unexpected(DragCopyError::system(errno));
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. A footprint of
    // 1,000,000,000 needs more than 1,536,870,912 free bytes, its own size plus the reserve.
    const unsigned long long freeBytes = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
    if (!(static_cast<unsigned long long>(footprint->total + kFreeSpaceReserve) < freeBytes))
        return std::unexpected(DragCopyError::noSpace());

    const QUuid id = QUuid::createUuid();
    const QByteArray folderName = QFile::encodeName(entryName(id));
    if (::mkdirat(rootFD->get(), folderName.constData(), 0700) != 0)
        return std::unexpected(DragCopyError::fileUnavailable());
    Descriptor entry(::openat(rootFD->get(), folderName.constData(), kDirectoryFlags));
    if (!entry.valid())
        return std::unexpected(DragCopyError::fileUnavailable()); // the empty folder goes with a later sweep
    const QByteArray fileName = QFile::encodeName(source.filename());

    // From here every failure takes the entry away again.
    const auto fail = [&](DragCopyError error) {
        ::unlinkat(entry.get(), fileName.constData(), 0);
        entry.reset();
        ::unlinkat(rootFD->get(), folderName.constData(), AT_REMOVEDIR);
        return std::unexpected(std::move(error));
    };
    if (token.isCancelled())
        return fail(DragCopyError::cancelled());

    // Two rounds at most: a source that changes during the first is copied once more, and a change
    // during the second ends the staging as still changing.
    for (int attempt = 1;; ++attempt) {
        struct stat before {};
        if (::fstat(source.descriptor(), &before) != 0 || before.st_size != footprint->size)
            return fail(DragCopyError::stillChanging());
        const auto again = DragCopyFootprint::read(source.descriptor());
        if (!again || *again != *footprint)
            return fail(DragCopyError::stillChanging());

        // O_EXCL insists on making a new file, which is why a retry first unlinks the copy of the
        // round before.
        Descriptor copy(::openat(entry.get(), fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy.valid())
            return fail(DragCopyError::fileUnavailable());
        // A copy-on-write clone where the file system offers one.
        const bool cloned = allowClone && ::ioctl(copy.get(), FICLONE, source.descriptor()) == 0;
        // Runs after a successful clone too and is told of it; a clone that fails is no error and
        // leaves the work to this call.
        if (auto copied = footprint->copy(source.descriptor(), copy.get(), token, cloned); !copied)
            return fail(copied.error());
        // Set after the last write, which would otherwise move the time again. discardNow needs
        // it: size and modification time are how a later run ties the copy to its source.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (::futimens(copy.get(), times) != 0)
            return fail(DragCopyError::fileUnavailable());
        if (::fsync(copy.get()) != 0)
            return fail(DragCopyError::noSpace());
        copy.reset();
        // Called before the second fstat, so a change the hook makes to the source shows in the
        // comparison that follows.
        if (state.hook)
            state.hook(Point::afterCopy, attempt);

        struct stat after {};
        if (::fstat(source.descriptor(), &after) != 0)
            return fail(DragCopyError::fileUnavailable());
        if (sameStatus(before, after))
            break;
        // The source changed while it was copied.
        ::unlinkat(entry.get(), fileName.constData(), 0);
        if (attempt >= kCopyAttempts)
            return fail(DragCopyError::stillChanging());
        if (token.isCancelled())
            return fail(DragCopyError::cancelled());
    }
    if (state.hook)
        state.hook(Point::beforeVerify, 0);

    // Opened afresh by name, so the check covers the file that now stands in the entry and not the
    // descriptor that wrote it.
    Descriptor copy(::openat(entry.get(), fileName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!copy.valid())
        return fail(DragCopyError::fileUnavailable());
    struct stat copied {};
    if (::fstat(copy.get(), &copied) != 0 || !S_ISREG(copied.st_mode))
        return fail(DragCopyError::stillChanging());
    const auto copyFootprint = DragCopyFootprint::read(copy.get());
    const auto sourceFootprint = DragCopyFootprint::read(source.descriptor());
    // The source is measured again along with the copy, so a change of footprint after the last
    // status comparison is noticed as well.
    if (!copyFootprint || *copyFootprint != *footprint || !sourceFootprint || *sourceFootprint != *footprint)
        return fail(DragCopyError::stillChanging());
    if (::fchmod(copy.get(), 0600) != 0)
        return fail(DragCopyError::stillChanging());
    copy.reset();

    if (token.isCancelled())
        return fail(DragCopyError::cancelled());
    // Marked live after the last return through fail, so a failed staging leaves no mark behind.
    // No sweep can come between this and the snapshot, because stagings share the strand.
    state.live.insert(id);
    // Without this record the staging still succeeds, but a discard has to match the entry by size
    // and time.
    if (struct stat st {}; ::fstat(source.descriptor(), &st) == 0)
        state.sources.insert(id, {quint64(st.st_dev), quint64(st.st_ino)});
    const QString url = m_root + QLatin1Char('/') + entryName(id) + QLatin1Char('/') + source.filename();
    return SharedRef<DragCopySnapshot>{std::make_shared<DragCopySnapshot>(url, id, shared_from_this())};
}

} // namespace quimo

namespace quimo {

QCoro::Task<DragCopyCache::Staged> DragCopyCache::stageFile(QString path, QStringList roots)
{
    // Capturing comes before anything is queued, so a refusal costs no sweep and makes no entry.
    auto captured = DragCopySource::capture(path, roots, DragCopyExport::forbiddenRoots(), true);
    if (!captured)
        co_return std::unexpected(captured.error());
    co_return co_await stage(*captured, true);
}

} // namespace quimo

namespace quimo {

std::optional<DragCopyCache::SourceMark> DragCopyCache::markOf(const QString &path)
{
    struct stat st {};
    // lstat judges the name itself, so a link, a folder or a missing file gives no mark. Take the
    // mark while the file is still at this path.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return SourceMark{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                      qint64(st.st_mtim.tv_nsec)};
}

QCoro::Task<int> DragCopyCache::discardCopiesOf(SourceMark mark)
{
    auto task = m_executor.run([self = shared_from_this(), mark] { return self->discardNow(mark); });
    co_return co_await task;
}

void DragCopyCache::discardSharedCopiesOf(const std::optional<SourceMark> &mark)
{
    // Returning before shared() is called means that a missing mark does not create the cache.
    if (!mark)
        return;
    const auto cache = shared();
    cache->m_executor.post([cache, mark = *mark] { cache->discardNow(mark); });
}

int DragCopyCache::discardNow(const SourceMark &mark)
{
    State &state = *m_state;
    const auto rootFD = openExistingRoot(m_root);
    if (!rootFD)
        return 0;
    const auto names = listNames(rootFD->get());
    if (!names)
        return 0;
    int removed = 0;
    for (const QByteArray &name : *names) {
        const auto id = entryId(name);
        if (!id)
            continue; // not ours
        bool matches = false;
        // An entry staged in this run is judged by device and inode alone: its copy is found even
        // if the source was edited since, and another file of equal size and time is not mistaken
        // for it.
        if (const auto known = state.sources.constFind(*id); known != state.sources.cend()) {
            matches = known->first == mark.device && known->second == mark.inode;
        } else {
            // A copy of an earlier run: the copy's own size and time tell.
            Descriptor entry(::openat(rootFD->get(), name.constData(), kDirectoryFlags));
            // An entry that cannot be opened or listed counts as having no files and so does not
            // match.
            const auto files = entry.valid() ? listNames(entry.get()) : std::expected<std::vector<QByteArray>, int>();
            for (const QByteArray &file : files.value_or(std::vector<QByteArray>())) {
                struct stat st {};
                matches = matches
                    || (::fstatat(entry.get(), file.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && copyOfMark(st, mark));
            }
        }
        if (!matches)
            continue;
        removeEntry(rootFD->get(), name);
        // The mark goes even while a snapshot still holds the entry; its later exported() and its
        // release then find nothing to do.
        state.live.remove(*id);
        state.sources.remove(*id);
        ++removed;
    }
    return removed;
}

} // namespace quimo
