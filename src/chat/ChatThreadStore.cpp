/*
 * Keeps chat threads as files in one folder, together with an in-memory index of stubs that is
 * saved beside them. Construction opens the folder and reconciles the two, which fills m_index and
 * m_fileNames; the other methods work from that state. Saves go through writeFile, which holds the
 * folder's lock for one replacement at a time, and reads go through readFile. Writing a thread's
 * file, updating its stub and writing the index are separate calls; in that order, a crash in
 * between leaves a file that the next start finds and lists. Index changes stay in memory until
 * writeIndex succeeds.
 */
#include "ChatThreadStore.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QFile>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quimo::chat {
namespace {

// These names share the folder with the threads. None has the 41-byte form isThreadFileName
// accepts, nor the leading dot with a ".tmp" ending that marks a save's temporary file, so the
// start's listing passes over them. A name added here has to keep clear of both forms.
const QString kComponent = QStringLiteral("ChatThreadStore");
const QString kIndexName = QStringLiteral("index.json");
const QString kQuarantine = QStringLiteral("quarantine");
const QString kLockName = QStringLiteral(".lock");

void log(const QString &message)
{
    Log::info(kComponent, message);
}

// Reads errno, so it has to run before any other call that could overwrite it. writeFile, for one,
// builds this text before it unlinks the temporary file.
QString errnoText(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString idText(const std::optional<QUuid> &id)
{
    return id ? ThreadCoding::uuidText(*id) : QStringLiteral("nil");
}

// renameat2 with RENAME_NOREPLACE: never replaces an entry that exists.
int renameNoReplace(int fromDir, const QByteArray &from, int toDir, const QByteArray &to)
{
    return int(::syscall(SYS_renameat2, fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE));
}

// Owns one descriptor and closes it at the end of the scope; -1 stands for none. get() only lends
// the number, so a caller must not close it. Copying is off because two owners would close the
// same descriptor twice.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

// write() may take only part of the bytes, so the loop goes on from where it stopped: of 100000
// bytes, a first write of 65536 leaves a second call asking for 34464. An interrupted call is
// repeated, any other failure ends the loop with a partly written file, and empty input succeeds
// without a write.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A thread's file is named by its id: 36 characters and ".json". Read from
// the listing's bytes, so that the other entries cost no decoding.
bool isThreadFileName(std::string_view name, QUuid *id)
{
    constexpr std::string_view suffix = ".json";
    // The length is tested first, 36 + 5 = 41 bytes, so the 36-byte view taken below cannot run
    // past the name. On false, *id is left as it was.
    if (name.size() != 36 + suffix.size() || !name.ends_with(suffix))
        return false;
    const auto parsed = ThreadCoding::uuidFromText(QLatin1StringView(name.data(), 36));
    if (!parsed)
        return false;
    *id = *parsed;
    return true;
}

} // namespace

QString ChatThreadStore::defaultDirectory()
{
    return AppPaths::dataDir() + QStringLiteral("/ChatThreads");
}

// A folder that cannot be opened leaves m_dirFd at -1 and the store still usable: reads and writes
// then return errors, the index starts empty, and the load stops before it would write anything.
ChatThreadStore::ChatThreadStore(std::optional<QString> directory)
    : m_directory(directory.value_or(defaultDirectory()))
{
    if (auto fd = AppPaths::openPrivateDir(m_directory))
        m_dirFd = *fd;
    else
        log(QStringLiteral("directory setup FAILED: %1").arg(fd.error().message));
    loadAndReconcileIndex();
}

// The descriptor changes owner: the source is left with -1, so its destructor does not close the
// folder under the new store. The withheld flag has to travel too, or the moved store would write
// over the index it was told to keep.
ChatThreadStore::ChatThreadStore(ChatThreadStore &&other) noexcept
    : m_directory(std::move(other.m_directory)),
      m_dirFd(std::exchange(other.m_dirFd, -1)),
      m_index(std::move(other.m_index)),
      m_fileNames(std::move(other.m_fileNames)),
      m_indexWithheld(other.m_indexWithheld)
{
}

ChatThreadStore::~ChatThreadStore()
{
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

namespace {
// One clock for the whole process, shared by all stores. As a static inside a function it is built
// on first use, so it does not depend on the order in which globals are initialized.
std::function<qint64()> &testClock()
{
    static std::function<qint64()> clock;
    return clock;
}
} // namespace

void ChatThreadStore::setClockForTesting(std::function<qint64()> secondsSinceEpoch)
{
    testClock() = std::move(secondsSinceEpoch);
}

qint64 ChatThreadStore::stamp()
{
    return testClock() ? testClock()() : QDateTime::currentSecsSinceEpoch();
}

// A thread found at start keeps the name the folder listed for it, so a later save replaces that
// file. Going straight to the canonical text could leave two files for one id if the listed
// spelling differed.
QString ChatThreadStore::fileNameFor(const QUuid &id) const
{
    return m_fileNames.value(id, ThreadCoding::uuidText(id) + QStringLiteral(".json"));
}

// An empty file gives empty bytes, not an error; it is the parsing afterwards that turns it down.
// Errors come back as text for the log, and callers treat them as "cannot tell", never as damage
// that calls for quarantine.
std::expected<QByteArray, QString> ChatThreadStore::readFile(const QString &name) const
{
    if (m_dirFd < 0)
        return std::unexpected(QStringLiteral("no folder"));
    // Without waiting: a FIFO planted under a thread's name would otherwise
    // hold the start (this runs before the window shows) for good.
    struct stat st {};
    const auto fd = FileOps::openRegularFile(m_dirFd, QFile::encodeName(name), &st);
    if (!fd)
        return std::unexpected(fd.error().code == EINVAL ? QStringLiteral("not a regular file") : fd.error().message);
    QByteArray bytes;
    // The size is only a hint for the allocation. The loop reads until read() returns 0, so a file
    // that grew or shrank since it was opened is still read to its real end.
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(errnoText(QStringLiteral("read")));
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// The caller owns the returned descriptor, and closing it releases the lock. Each call opens the
// file anew, and flock treats two such openings as rivals even within one thread, so calling
// writeFile while holding this lock would wait forever.
int ChatThreadStore::lockWriters() const
{
    // One writer at a time across every store over this folder, in this
    // process or another: the lock is taken on a file of the folder itself.
    const int lock = ::openat(m_dirFd, QFile::encodeName(kLockName).constData(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return -1;
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // close() can change errno, and writeFile reports errno as the reason for the failure,
            // so the value is kept across the call.
            const int error = errno;
            ::close(lock);
            errno = error;
            return -1;
        }
    }
    return lock;
}

// The names were listed before the lock was taken. A save that was running then may have finished
// since; its temporary name is gone by now, fstatat fails and the entry is passed over. Without
// the lock nothing is removed, and the next start tries again.
void ChatThreadStore::sweepTemporaries(const QList<QByteArray> &names)
{
    if (names.isEmpty() || m_dirFd < 0)
        return;
    // Under the writers' lock no save is between its temporary file and
    // its rename: every temporary file there is a crashed save's.
    Fd lock(lockWriters());
    if (!lock.ok())
        return;
    int removed = 0;
    for (const QByteArray &name : names) {
        struct stat st {};
        if (::fstatat(m_dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && ::unlinkat(m_dirFd, name.constData(), 0) == 0)
            ++removed;
    }
    if (removed > 0)
        log(QStringLiteral("removed %1 partial file(s) of an interrupted save").arg(removed));
}

// Readers see either the old file or the whole new one, because the bytes go to a temporary file
// that is then renamed over the name. The folder itself is synced last, since the rename is
// recorded there. The lock is held to the end of the function, which is what lets sweepTemporaries
// treat any temporary file it finds under the lock as abandoned.
std::expected<void, QString> ChatThreadStore::writeFile(const QString &name, const QByteArray &bytes)
{
    if (m_dirFd < 0)
        return std::unexpected(QStringLiteral("no folder"));
    Fd lock(lockWriters());
    if (!lock.ok())
        return std::unexpected(errnoText(QStringLiteral("lock")));
    // The leading dot and the ".tmp" ending are the pattern the start's listing looks for; change
    // them here and leftovers would no longer be swept. The random part keeps O_EXCL from meeting
    // a leftover of an earlier save.
    const QByteArray temp = QFile::encodeName(QStringLiteral(".%1.%2.tmp")
                                                  .arg(name, QUuid::createUuid().toString(QUuid::Id128)));
    Fd out(::openat(m_dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok())
        return std::unexpected(errnoText(QStringLiteral("create temporary file")));
    // The mode given to openat is narrowed by the umask, so fchmod sets exactly 0600. The sync
    // comes before the rename: otherwise a power cut could leave the final name pointing at data
    // that never reached the disk.
    const bool written = writeAll(out.get(), bytes) && ::fchmod(out.get(), 0600) == 0 && ::fsync(out.get()) == 0;
    if (!written || ::renameat(m_dirFd, temp.constData(), m_dirFd, QFile::encodeName(name).constData()) != 0) {
        const QString why = errnoText(QStringLiteral("write"));
        ::unlinkat(m_dirFd, temp.constData(), 0);
        return std::unexpected(why);
    }
    ::fsync(m_dirFd);
    return {};
}

std::optional<QDateTime> ChatThreadStore::modificationDate(const QString &name) const
{
    struct stat st {};
    if (m_dirFd < 0 || ::fstatat(m_dirFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    // Whole seconds and nanoseconds are joined to milliseconds, cutting off the rest: 1700000000 s
    // and 123456789 ns give 1700000000123.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
}

// Returns true only when the file has really moved; on false it is still in place, so callers drop
// its name or stub only on true. It needs an open folder, which holds because callers get here
// only after readFile has succeeded.
bool ChatThreadStore::quarantine(const QString &name)
{
    const QByteArray q = QFile::encodeName(kQuarantine);
    if (::mkdirat(m_dirFd, q.constData(), 0700) != 0 && errno != EEXIST) {
        log(QStringLiteral("quarantine FAILED for %1: %2").arg(name, errnoText(QStringLiteral("create folder"))));
        return false;
    }
    // O_NOFOLLOW with O_DIRECTORY refuses a link or a plain file under this name, so nothing is
    // moved out of the folder through a link. fchmod also tightens a quarantine folder that
    // existed before with wider rights.
    Fd folder(::openat(m_dirFd, q.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.ok() || ::fchmod(folder.get(), 0700) != 0) {
        log(QStringLiteral("quarantine FAILED for %1: %2").arg(name, errnoText(QStringLiteral("open folder"))));
        return false;
    }
    const QByteArray from = QFile::encodeName(name);
    if (renameNoReplace(m_dirFd, from, folder.get(), from) == 0)
        return true;
    // A file of that name was quarantined earlier. The second try adds the seconds: "ab.json"
    // becomes "ab-1700000000.json". If that is taken as well, the move fails and the file stays
    // where it is.
    if (errno == EEXIST) {
        const QString base = name.endsWith(QStringLiteral(".json")) ? name.chopped(5) : name;
        const QByteArray to = QFile::encodeName(QStringLiteral("%1-%2.json").arg(base).arg(stamp()));
        if (renameNoReplace(m_dirFd, from, folder.get(), to) == 0)
            return true;
    }
    log(QStringLiteral("quarantine FAILED for %1: %2").arg(name, errnoText(QStringLiteral("move"))));
    return false;
}

// Runs once, from the constructor. It loads the index or sets it aside, lists the folder, builds a
// stub for each thread file that can be listed, drops a current pointer without a stub, and writes
// the index only if something differs. When the folder cannot be listed it returns early, because
// an empty listing would look like every thread having been deleted.
void ChatThreadStore::loadAndReconcileIndex()
{
    const auto indexBytes = readFile(kIndexName);
    std::optional<ThreadIndex> loaded;
    // A schema version of 2 or more counts as unusable, just like bytes that do not decode; both
    // leave loaded empty. A missing index does too, but then there is nothing to set aside and the
    // index is rebuilt from the files.
    if (indexBytes)
        if (auto decoded = ThreadCoding::indexFromBytes(*indexBytes); decoded && decoded->schemaVersion < 2)
            loaded = std::move(*decoded);
    if (loaded) {
        m_index = std::move(*loaded);
    } else {
        struct stat st {};
        if (m_dirFd >= 0
            && ::fstatat(m_dirFd, QFile::encodeName(kIndexName).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            log(QStringLiteral("index UNREADABLE or newer-versioned — preserving as .corrupt and rebuilding "
                               "(current pointer lost)"));
            const QByteArray aside = QFile::encodeName(QStringLiteral("index.json.corrupt-%1").arg(stamp()));
            // The unusable index is kept: when it cannot be set aside it stays
            // where it is and this store never writes over it.
            if (renameNoReplace(m_dirFd, QFile::encodeName(kIndexName), m_dirFd, aside) != 0) {
                // Stays set for the life of the store: from here on writeIndex refuses, while
                // thread files can still be written.
                m_indexWithheld = true;
                log(QStringLiteral("index set-aside FAILED — the unusable index is kept in place and not rewritten: %1")
                        .arg(errnoText(QStringLiteral("rename"))));
            }
        }
        m_index = ThreadIndex{};
    }
    log(QStringLiteral("index loaded — current=%1 stubs=%2").arg(idText(m_index.currentThreadId)).arg(m_index.stubs.size()));

    if (m_dirFd < 0) {
        log(QStringLiteral("directory enumeration FAILED — reconciliation skipped, index preserved: no folder"));
        return;
    }
    // fdopendir takes over the descriptor and closedir closes it, so it gets a duplicate and
    // m_dirFd stays open. A duplicate shares its read position with the original, which is why the
    // listing is rewound before the first entry.
    const int listFd = ::dup(m_dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        log(QStringLiteral("directory enumeration FAILED — reconciliation skipped, index preserved: %1")
                .arg(errnoText(QStringLiteral("list"))));
        return;
    }
    ::rewinddir(dir);
    std::vector<std::pair<QUuid, QString>> files;
    QSet<QUuid> seen;
    seen.reserve(qsizetype(m_index.stubs.size()));
    QList<QByteArray> temporaries;
    while (dirent *entry = ::readdir(dir)) {
        const std::string_view raw(entry->d_name);
        if (raw.starts_with('.') && raw.ends_with(".tmp") && raw.size() > 5) {
            temporaries << QByteArray(raw.data(), qsizetype(raw.size()));
            continue;
        }
        QUuid id;
        // Two names can parse to the same id; the first regular file wins. An id enters seen only
        // after the type check, so a folder or link under one spelling does not hide a real file
        // under another.
        if (!isThreadFileName(raw, &id) || seen.contains(id))
            continue;
        // Only ASCII passes the test above, so the bytes are the name.
        const QString name = QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        // Only regular files are threads; anything else under such a name
        // (a FIFO, a device, a link) is left alone.
        // The listing says the type on most file systems; only where it
        // does not is the entry asked.
        struct stat st {};
        const bool regular = entry->d_type == DT_UNKNOWN
                                 ? ::fstatat(m_dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                                 : entry->d_type == DT_REG;
        if (!regular) {
            log(QStringLiteral("entry %1 is not a regular file — skipped").arg(ThreadCoding::uuidText(id)));
            continue;
        }
        seen.insert(id);
        files.emplace_back(id, name);
    }
    ::closedir(dir);
    sweepTemporaries(temporaries);

    // The index's stubs by id (the first of any repeated id), read in place.
    QHash<QUuid, const ThreadStub *> previous;
    // The map points into m_index.stubs, so that vector must not change until the new stubs are
    // built. Replacing it further down ends the use of this map.
    previous.reserve(qsizetype(m_index.stubs.size()));
    for (const auto &stub : m_index.stubs)
        if (!previous.contains(stub.id))
            previous.insert(stub.id, &stub);
    std::vector<ThreadStub> stubs;
    m_fileNames.clear();
    m_fileNames.reserve(qsizetype(files.size()));
    // Whether the folder holds other threads than the index lists.
    bool changed = !loaded;
    for (const auto &[id, name] : files) {
        m_fileNames.insert(id, name);
        // A thread the index already lists is not read at start: its stub
        // says all the list needs, and one thread can be hundreds of
        // megabytes. A damaged or newer file shows when it is opened.
        if (loaded && previous.contains(id)) {
            stubs.push_back(*previous.value(id));
            continue;
        }
        // Set for any file the index does not list, because the count compared at the end cannot
        // show a swap: with one listed file gone and one new file found, 5 stubs still face 5.
        changed = true;
        struct stat st {};
        // The limit is 8 << 20 = 8388608 bytes; a file of exactly that size is still read. A
        // larger one is listed without a look at its content, so a damaged one is noticed only
        // when it is loaded or pruned.
        if (::fstatat(m_dirFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && st.st_size > kStartReadLimit) {
            ThreadStub stub;
            stub.id = id;
            stub.title = QStringLiteral("Untitled thread");
            stub.lastActivityAt = modificationDate(name).value_or(QDateTime::currentDateTimeUtc());
            stubs.push_back(stub);
            log(QStringLiteral("thread %1 too large to read at start — listed untitled").arg(ThreadCoding::uuidText(id)));
            continue;
        }
        const auto bytes = readFile(name);
        if (!bytes) {
            if (previous.contains(id)) {
                stubs.push_back(*previous.value(id));
                log(QStringLiteral("thread %1 unreadable during reconcile — previous stub kept").arg(ThreadCoding::uuidText(id)));
            } else {
                log(QStringLiteral("thread %1 unreadable during reconcile — no prior stub, skipped").arg(ThreadCoding::uuidText(id)));
            }
            continue;
        }
        const auto value = ThreadCoding::parse(*bytes);
        const auto version = value ? ThreadCoding::probeSchemaVersion(*value) : std::nullopt;
        // The version is tested before the record is decoded. A newer record might not decode
        // here, and would then be quarantined as damaged instead of being listed as unsupported.
        if (version && *version >= 2) {
            ThreadStub stub;
            stub.id = id;
            const auto old = previous.constFind(id);
            stub.title = old != previous.constEnd() ? (*old)->title : QStringLiteral("Thread from a newer Quimo");
            stub.lastActivityAt = old != previous.constEnd()
                                      ? (*old)->lastActivityAt
                                      : modificationDate(name).value_or(QDateTime::currentDateTimeUtc());
            stub.messageCount = old != previous.constEnd() ? (*old)->messageCount : 0;
            stub.unsupported = true;
            stubs.push_back(stub);
            continue;
        }
        const auto record = value ? ThreadCoding::recordFromJson(*value) : std::unexpected(QStringLiteral("not JSON"));
        // The file's name and the id inside must agree, since every lookup goes from id to name.
        // If the move fails, the file keeps its entry in m_fileNames but gets no stub.
        if (!record || record->id != id) {
            if (quarantine(name))
                m_fileNames.remove(id);
            continue;
        }
        stubs.push_back(ThreadStub::of(*record));
    }
    // Every stub kept came from the index, so the same count means the same
    // threads: the index keeps its order and is not written again (every start
    // would otherwise encode it and sync the disk before the window shows).
    if (stubs.size() != m_index.stubs.size())
        changed = true;
    if (changed)
        m_index.stubs = std::move(stubs);
    // The pointer must name a listed stub. One whose file has gone, or was quarantined, is
    // cleared, and the index is written so that the next start does not meet it again.
    if (m_index.currentThreadId
        && std::none_of(m_index.stubs.begin(), m_index.stubs.end(),
                        [&](const ThreadStub &s) { return s.id == *m_index.currentThreadId; })) {
        m_index.currentThreadId.reset();
        changed = true;
    }
    if (changed)
        writeIndex();
}

// Returns nothing in four cases with different effects: an unreadable file and a newer version
// leave the file alone, while a failed decode and a foreign id move it to quarantine. Only the
// name entry is dropped then; the stub stays in m_index.
std::optional<ThreadRecord> ChatThreadStore::loadThread(const QUuid &id)
{
    const QString name = fileNameFor(id);
    const auto bytes = readFile(name);
    if (!bytes)
        return std::nullopt;
    const auto value = ThreadCoding::parse(*bytes);
    const auto version = value ? ThreadCoding::probeSchemaVersion(*value) : std::nullopt;
    if (version && *version >= 2) {
        log(QStringLiteral("thread %1 has schemaVersion %2 (this build understands %3) — unsupported, read-only")
                .arg(ThreadCoding::uuidText(id))
                .arg(*version)
                .arg(kSchemaVersion));
        return std::nullopt;
    }
    auto record = value ? ThreadCoding::recordFromJson(*value) : std::unexpected(QStringLiteral("not JSON"));
    if (!record) {
        log(QStringLiteral("thread %1 FAILED to decode at supported version — quarantining: %2")
                .arg(ThreadCoding::uuidText(id), record.error()));
        if (quarantine(name))
            m_fileNames.remove(id);
        return std::nullopt;
    }
    if (record->id != id) {
        log(QStringLiteral("thread file %1 contains id %2 — quarantining")
                .arg(ThreadCoding::uuidText(id), ThreadCoding::uuidText(record->id)));
        if (quarantine(name))
            m_fileNames.remove(id);
        return std::nullopt;
    }
    return std::move(*record);
}

// An id without a stub counts as supported, so a thread that has not been listed yet is not
// refused.
bool ChatThreadStore::isSupported(const QUuid &id) const
{
    for (const auto &stub : m_index.stubs)
        if (stub.id == id)
            return !stub.isUnsupported();
    return true;
}

// An id without a stub is ignored, which keeps the pointer on listed threads; a new thread
// therefore needs upsertStub first. The result of the index write is not passed on.
void ChatThreadStore::makeCurrent(const QUuid &id)
{
    if (std::none_of(m_index.stubs.begin(), m_index.stubs.end(), [&](const ThreadStub &s) { return s.id == id; }))
        return;
    m_index.currentThreadId = id;
    writeIndex();
}

void ChatThreadStore::parkCurrent()
{
    log(QStringLiteral("POINTER PARKED (was %1) — written with the next change").arg(idText(m_index.currentThreadId)));
    m_index.currentThreadId.reset();
}

void ChatThreadStore::clearCurrentPointer(const QString &caller)
{
    log(QStringLiteral("POINTER CLEARED (was %1) — caller=%2").arg(idText(m_index.currentThreadId), caller));
    m_index.currentThreadId.reset();
    writeIndex();
}

std::vector<ThreadStub> ChatThreadStore::recentStubs() const
{
    // Sorted by each stub's instant, taken once: comparing the dates
    // themselves converts both at every step.
    std::vector<std::pair<qint64, const ThreadStub *>> order;
    order.reserve(m_index.stubs.size());
    for (const auto &stub : m_index.stubs)
        if (!m_index.currentThreadId || stub.id != *m_index.currentThreadId)
            order.emplace_back(stub.lastActivityAt.toMSecsSinceEpoch(), &stub);
    // Newest first. The sort is stable, so threads with the same instant keep their index order
    // and the list does not shuffle between calls.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<ThreadStub> out;
    out.reserve(order.size());
    for (const auto &[when, stub] : order)
        out.push_back(*stub);
    return out;
}

std::optional<ThreadStub> ChatThreadStore::currentStub() const
{
    if (!m_index.currentThreadId)
        return std::nullopt;
    for (const auto &stub : m_index.stubs)
        if (stub.id == *m_index.currentThreadId)
            return stub;
    return std::nullopt;
}

// Touches only the thread's own file; the stub and the index are left to the caller. The name is
// remembered after a successful write, so a failed first save leaves no entry for a file that does
// not exist.
bool ChatThreadStore::writeThreadFile(const ThreadRecord &record)
{
    const QString name = fileNameFor(record.id);
    if (auto written = writeFile(name, ThreadCoding::encode(ThreadCoding::toJson(record))); !written) {
        log(QStringLiteral("WRITE FAILED for thread %1 — record stays dirty, retrying next boundary: %2")
                .arg(ThreadCoding::uuidText(record.id), written.error()));
        return false;
    }
    m_fileNames.insert(record.id, name);
    return true;
}

// A known thread is replaced in place and keeps its position in the index; a new one goes to the
// end. Nothing reaches the disk until writeIndex.
void ChatThreadStore::upsertStub(const ThreadRecord &record)
{
    const ThreadStub stub = ThreadStub::of(record);
    for (auto &existing : m_index.stubs)
        if (existing.id == record.id) {
            existing = stub;
            return;
        }
    m_index.stubs.push_back(stub);
}

bool ChatThreadStore::writeIndex()
{
    if (m_indexWithheld) {
        log(QStringLiteral("INDEX WRITE FAILED: the unusable index could not be set aside and is kept"));
        return false;
    }
    if (auto written = writeFile(kIndexName, ThreadCoding::encode(ThreadCoding::toJson(m_index))); !written) {
        log(QStringLiteral("INDEX WRITE FAILED: %1").arg(written.error()));
        return false;
    }
    return true;
}

// Keeps the 30 most recent threads, not counting the current one and unsupported ones, which are
// never candidates. With 33 candidates, those at positions 30, 31 and 32 after sorting are looked
// at. Each file is read again before anything happens to it, because a stub may come straight from
// the index without its file having been opened.
void ChatThreadStore::pruneBeyondRetention()
{
    // Copies, not pointers: the loop erases from m_index.stubs, which would shift or invalidate
    // references into it.
    std::vector<ThreadStub> candidates;
    for (const auto &stub : m_index.stubs)
        if ((!m_index.currentThreadId || stub.id != *m_index.currentThreadId) && !stub.isUnsupported())
            candidates.push_back(stub);
    if (candidates.size() <= size_t(kRetention))
        return;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ThreadStub &a, const ThreadStub &b) { return a.lastActivityAt > b.lastActivityAt; });
    bool changed = false;
    auto removeStubs = [this](const QUuid &id) {
        std::erase_if(m_index.stubs, [&](const ThreadStub &s) { return s.id == id; });
        m_fileNames.remove(id);
    };
    for (size_t i = size_t(kRetention); i < candidates.size(); ++i) {
        const QUuid id = candidates[i].id;
        const QString name = fileNameFor(id);
        const auto bytes = readFile(name);
        // A failed read proves nothing about the content, so both file and stub stay and the next
        // prune tries again.
        if (!bytes) {
            log(QStringLiteral("prune re-probe unreadable for %1 — NOT deleting").arg(ThreadCoding::uuidText(id)));
            continue;
        }
        const auto value = ThreadCoding::parse(*bytes);
        const auto version = value ? ThreadCoding::probeSchemaVersion(*value) : std::nullopt;
        if (version && *version >= 2) {
            log(QStringLiteral("prune re-probe found newer schema for %1 — NOT deleting, marking unsupported")
                    .arg(ThreadCoding::uuidText(id)));
            for (auto &stub : m_index.stubs)
                if (stub.id == id) {
                    // From now on the thread is no candidate, so later prunes skip it without
                    // reading the file.
                    stub.unsupported = true;
                    break;
                }
            changed = true;
            continue;
        }
        // Only a thread this build can read is ours to delete; a damaged one
        // is set aside and kept.
        const bool readable = value && ThreadCoding::recordFromJson(*value).has_value();
        if (!readable) {
            // The stub goes only if the move worked; otherwise the file is still in the folder and
            // stays listed.
            if (quarantine(name)) {
                removeStubs(id);
                changed = true;
            }
            continue;
        }
        ::unlinkat(m_dirFd, QFile::encodeName(name).constData(), 0);
        removeStubs(id);
        changed = true;
    }
    if (changed)
        writeIndex();
}

} // namespace quimo::chat
