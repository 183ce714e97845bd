#include "InboxWatcher.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/SelfWrites.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace quimo {

namespace {

const QString kWatcherLog = QStringLiteral("InboxWatcher");

constexpr uint32_t kInboxMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
    | IN_CLOSE_WRITE | IN_ONLYDIR;
// What happens to the inbox's name in its parent, and to the parent itself.
constexpr uint32_t kParentMask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed when it goes.
class HeldFd
{
public:
    explicit HeldFd(int fd = -1) : m_fd(fd) {}
    ~HeldFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldFd(HeldFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HeldFd &operator=(HeldFd &&) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Who a folder is.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId &) const = default;
};

} // namespace

// What one reading of an entry saw. A file is read by its size and time, a
// folder by every entry inside it (a bounded walk), and both by who they are:
// an entry replaced under its name reads differently.
struct EntryReading {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 tree = 0; // a folder's contents: names, kinds, sizes and times
    bool folder = false;
    bool operator==(const EntryReading &) const = default;
};

namespace {

constexpr int kTreeEntryLimit = 4096;
constexpr int kTreeDepthLimit = 32;

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void mix(quint64 &hash, const void *data, size_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL; // FNV-1a
    }
}

// Folds every entry below the folder into `hash`, no link followed, up to
// the limits (the same limits each time, so that an unchanged tree reads the
// same).
void foldTree(int folder, quint64 &hash, int &budget, int depth)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names) {
        if (--budget < 0)
            break;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const qint64 fields[] = {qint64(st.st_mode), qint64(st.st_size), nanoseconds(st.st_mtim), qint64(st.st_ino)};
        mix(hash, name.constData(), size_t(name.size()) + 1);
        mix(hash, fields, sizeof fields);
        if (S_ISDIR(st.st_mode) && depth < kTreeDepthLimit) {
            const int sub = ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                foldTree(sub, hash, budget, depth + 1);
                ::close(sub);
            }
        }
    }
    ::closedir(dir);
}

} // namespace

// Lives on the watcher's thread; every field is touched there only. Entries
// are known by the bytes of their names: a name that is not valid UTF-8 has
// no faithful text form, so the text of an event is only for showing it.
class InboxWatcher::Monitor : public QObject
{
public:
    Monitor(QString directory, EventHandler handler, QuietHandler quiet, WatchedHandler watched, QObject *receiver,
            Clock &clock, std::chrono::milliseconds coalesce, std::chrono::milliseconds reopenInterval)
        : m_directory(std::move(directory)), m_parentPath(QFile::encodeName(QFileInfo(m_directory).path())),
          m_name(QFile::encodeName(QFileInfo(m_directory).fileName())), m_handler(std::move(handler)),
          m_quiet(std::move(quiet)), m_watched(std::move(watched)), m_receiver(receiver), m_clock(clock), m_coalesce(coalesce),
          m_reopenInterval(reopenInterval)
    {
    }

    ~Monitor() override { stop(); }

    void start()
    {
        if (m_started)
            return;
        m_started = true;

        m_scanTimer = new QTimer(this);
        m_scanTimer->setSingleShot(true);
        m_scanTimer->setTimerType(Qt::PreciseTimer);
        connect(m_scanTimer, &QTimer::timeout, this, [this] { scanForNewFiles(); });
        m_reopenTimer = new QTimer(this);
        m_reopenTimer->setInterval(m_reopenInterval);
        connect(m_reopenTimer, &QTimer::timeout, this, [this] {
            watchParent();
            lookAtTheInbox();
        });

        watchMounts();
        // The parent before the folder: whatever befalls the inbox's name
        // after the folder is opened is heard of.
        watchParent();
        openFolder();
        if (auto names = currentFilenames()) {
            m_knownFiles = *names;
            m_baselineEstablished = true;
            m_lastSeenAt = wallClockNow();
            Log::info(kWatcherLog, QStringLiteral("started — %1 existing files").arg(m_knownFiles.size()));
        } else {
            m_knownFiles.clear();
            m_baselineEstablished = false;
            Log::info(kWatcherLog, QStringLiteral("baseline FAILED: %1 (will retry on first event)").arg(names.error()));
        }

        tellWatched();
        if (!m_folder) {
            Log::error(kWatcherLog, QStringLiteral("FAILED to open inbox — fd=-1"));
            Log::error(kWatcherLog, QStringLiteral("not watched: %1").arg(errnoText(m_openError ? m_openError : ENOENT)));
            return;
        }
        Log::info(kWatcherLog, QStringLiteral("monitoring the folder (device %1, inode %2)")
                                   .arg(quint64(m_folder->device))
                                   .arg(quint64(m_folder->inode)));
    }

    void stop()
    {
        m_started = false;
        cancelPollers();
        delete m_mounts;
        m_mounts = nullptr;
        if (m_mountinfo >= 0)
            ::close(m_mountinfo);
        m_mountinfo = -1;
        delete m_scanTimer;
        m_scanTimer = nullptr;
        delete m_reopenTimer;
        m_reopenTimer = nullptr;
        delete m_source;
        m_source = nullptr;
        closeFolder();
        m_parentWatch = -1;
        if (m_inotify >= 0)
            ::close(m_inotify);
        m_inotify = -1;
    }

    void ignoreFile(const QString &path, Clock::Duration askedAt) { m_ignoreOnce.insert(QDir::cleanPath(path), askedAt); }

    void pollStability(const DetectedFile &file)
    {
        const QByteArray name = QFile::encodeName(file.filename);
        if (m_stabilityTasks.contains(name))
            return;
        m_knownFiles.insert(name);
        startStabilityPoller(file, name);
    }

private:
    // One inotify instance for the folder and its parent, for as long as the
    // watcher runs (or from when one can be had).
    bool ensureInotify()
    {
        if (m_inotify >= 0)
            return true;
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) {
            m_openError = errno;
            return false;
        }
        m_source = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_source, &QSocketNotifier::activated, this, [this] { readEvents(); });
        return true;
    }

    // The folder is opened never through a link, and held open only while it
    // is watched, listed or read: an open folder would keep its drive from
    // being unmounted (or ejected). It is known by its device and inode, and
    // each opening of its path must find that same folder. The watch is
    // added through the first opening, before the first listing.
    // A folder on a drive of its own (mounted at the inbox or above it) is
    // not taken back when the drive is gone and the folder under it shows
    // at its path: that is not the inbox.
    void openFolder()
    {
        if (!ensureInotify())
            return;
        const HeldFd folder(::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            // A link at the path, or a file: not a folder to watch.
            m_openError = (errno == ELOOP) ? ENOTDIR : errno;
            return;
        }
        struct stat st {}, parent {};
        if (::fstat(folder.get(), &st) != 0) {
            m_openError = errno;
            return;
        }
        const bool ownDrive = ::stat(m_parentPath.constData(), &parent) == 0 && parent.st_dev != st.st_dev;
        if (m_onItsOwnDrive && !ownDrive) {
            m_openError = ENODEV;
            return;
        }
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(folder.get());
        m_inboxWatch = ::inotify_add_watch(m_inotify, handle.constData(), kInboxMask);
        if (m_inboxWatch < 0) {
            m_openError = errno;
            return;
        }
        m_folder = FolderId{st.st_dev, st.st_ino};
        m_onItsOwnDrive = ownDrive;
        m_openError = 0;
    }

    // The watched folder opened again by its path, while that is where it is.
    HeldFd openWatched() const
    {
        if (!m_folder)
            return HeldFd();
        HeldFd folder(::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!folder || ::fstat(folder.get(), &st) != 0 || FolderId{st.st_dev, st.st_ino} != *m_folder || st.st_nlink == 0)
            return HeldFd();
        return folder;
    }

    // Tells the receiver whether the folder is watched, when that changed.
    void tellWatched()
    {
        const int error = m_folder ? 0 : (m_openError != 0 ? m_openError : ENOENT);
        if (error == m_watchError)
            return;
        m_watchError = error;
        QObject *receiver = m_receiver;
        if (!receiver || !m_watched)
            return;
        QMetaObject::invokeMethod(receiver, [handler = m_watched, error] { handler(error); }, Qt::QueuedConnection);
    }

    // A folder deleted while its handle is open sends no event of its own
    // until the handle closes, and a folder made at the inbox's path sends
    // none at all to a watcher that has no handle of it: the parent tells of
    // both, by the inbox's name. The parent is reached as the inbox's path
    // reaches it, through links on the way; its descriptor is held only while
    // the watch is added, so that the parent's own deletion is heard of too.
    // While the parent cannot be watched (gone as well) the inbox's path is
    // looked at every `reopenInterval`, and the parent with it.
    bool watchParent()
    {
        if (m_parentWatch < 0 && !m_name.isEmpty() && ensureInotify()) {
            const int parent = ::open(m_parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent >= 0) {
                const QByteArray handle = "/proc/self/fd/" + QByteArray::number(parent);
                m_parentWatch = ::inotify_add_watch(m_inotify, handle.constData(), kParentMask);
                ::close(parent);
            }
        }
        if (m_parentWatch >= 0) {
            m_reopenTimer->stop();
            return true;
        }
        if (!m_reopenTimer->isActive()) {
            Log::info(kWatcherLog, QStringLiteral("cannot watch the inbox's parent folder — looking every %1 ms")
                                       .arg(m_reopenInterval.count()));
            m_reopenTimer->start();
        }
        return false;
    }

    void unwatchParent()
    {
        if (m_parentWatch >= 0)
            ::inotify_rm_watch(m_inotify, m_parentWatch);
        m_parentWatch = -1;
    }

    // A drive mounted on the inbox, or taken off it, sends no event to the
    // folder under it: the kernel marks the mount table changed instead, and
    // the inbox's path is then looked at again.
    void watchMounts()
    {
        m_mountinfo = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (m_mountinfo < 0)
            return;
        m_mounts = new QSocketNotifier(m_mountinfo, QSocketNotifier::Exception, this);
        connect(m_mounts, &QSocketNotifier::activated, this, [this] { lookAtTheInbox(); });
    }

    // Whether the watched folder is still the one at the inbox's path: a
    // folder renamed away or replaced is not, and a name listed in it must
    // never be joined to the inbox's path.
    bool stillTheInbox() const { return bool(openWatched()); }

    // The inbox folder left its path (deleted, renamed away, replaced): the
    // old handle goes, nothing more is reported from it, and the path is
    // looked at when its name changes in the parent again.
    void folderGone()
    {
        Log::info(kWatcherLog, QStringLiteral("inbox folder gone — waiting for it to exist again"));
        // It was last seen at its path when it was last listed or looked
        // at: what a folder made there again holds from after then is new.
        if (!m_lastSeenAt)
            m_lastSeenAt = wallClockNow();
        for (auto it = m_stabilityTasks.cbegin(); it != m_stabilityTasks.cend(); ++it) {
            it.value().cancel();
            emitEvent(InboxEvent::lost(urlOf(it.key())));
        }
        m_stabilityTasks.clear();
        if (m_scanTimer)
            m_scanTimer->stop();
        closeFolder();
        m_knownFiles.clear();
        m_gaveUp.clear();
        m_baselineEstablished = false;
        struct stat named {};
        m_openError = ::lstat(QFile::encodeName(m_directory).constData(), &named) == 0 ? ENOTDIR : ENOENT;
        tellWatched();
    }

    // When the inbox's name changed in its parent (or might have): the open
    // handle is compared with the inbox's path, and once a real folder is at
    // the path it is watched, what it holds then counting as present at
    // start. Whether the folder that was open is still the inbox.
    bool lookAtTheInbox()
    {
        if (!m_started)
            return false;
        if (m_folder) {
            if (stillTheInbox()) {
                m_lastSeenAt = wallClockNow();
                return true;
            }
            folderGone();
        }
        openFolder();
        if (!m_folder) {
            tellWatched();
            return false;
        }
        auto names = currentFilenames();
        if (!names) {
            closeFolder();
            tellWatched();
            return false;
        }
        tellWatched();
        // What was created after the old folder was last seen went into the
        // folder made again (a browser that makes the missing folder and saves
        // into it at once): new arrivals, not what was there at start.
        QSet<QByteArray> present = *names;
        if (m_lastSeenAt) {
            const HeldFd folder = openWatched();
            present.removeIf([&](const QByteArray &name) { return creationDate(folder.get(), name) >= *m_lastSeenAt; });
        }
        m_knownFiles = present;
        m_baselineEstablished = true;
        m_lastSeenAt = wallClockNow();
        Log::info(kWatcherLog, QStringLiteral("inbox folder back — %1 existing files").arg(m_knownFiles.size()));
        // Before the files it holds, so that whatever follows the folder
        // (its approval) is in place when they are offered.
        emitEvent(InboxEvent::folderBack(QUrl::fromLocalFile(m_directory)));
        if (present.size() < names->size())
            scanForNewFiles();
        return false;
    }

    void cancelPollers()
    {
        for (const CancellationToken &poller : std::as_const(m_stabilityTasks))
            poller.cancel();
        m_stabilityTasks.clear();
    }

    void closeFolder()
    {
        if (m_inboxWatch >= 0)
            ::inotify_rm_watch(m_inotify, m_inboxWatch);
        m_inboxWatch = -1;
        m_folder.reset();
    }

    void emitEvent(InboxEvent event)
    {
        QObject *receiver = m_receiver;
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver, [handler = m_handler, event = std::move(event)] { handler(event); }, Qt::QueuedConnection);
    }

    void tellQuiet(const DetectedFile &file)
    {
        QObject *receiver = m_receiver;
        if (!receiver || !m_quiet)
            return;
        QMetaObject::invokeMethod(receiver, [handler = m_quiet, file] { handler(file); }, Qt::QueuedConnection);
    }

    QUrl urlOf(const QByteArray &name) const { return QUrl::fromLocalFile(m_directory + u'/' + QFile::decodeName(name)); }

    // The names of the folder's entries that may arrive: files and folders;
    // hidden entries, links and special files (pipes, sockets, devices),
    // which never settle into anything to sort, are left out.
    std::expected<QSet<QByteArray>, QString> currentFilenames() const
    {
        HeldFd folder = openWatched();
        if (!folder)
            return std::unexpected(errnoText(ENOENT));
        DIR *dir = ::fdopendir(folder.get());
        if (!dir)
            return std::unexpected(errnoText(errno));
        folder.release(); // the listing owns it now
        QSet<QByteArray> names;
        errno = 0;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue; // ".", ".." and hidden entries
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
            }
            if (type == DT_LNK) {
                Log::info(kWatcherLog, QStringLiteral("skipping symlink %1 (unsupported in inbox)").arg(QFile::decodeName(entry->d_name)));
                continue;
            }
            if (type != DT_REG && type != DT_DIR)
                continue;
            names.insert(QByteArray(entry->d_name));
        }
        const int error = errno;
        ::closedir(dir);
        if (error != 0)
            return std::unexpected(errnoText(error));
        return names;
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[8192];
        bool changed = false;    // inside the inbox
        bool inboxMoved = false; // the inbox itself, or its name in the parent
        bool parentGone = false;
        for (;;) {
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            if (length <= 0)
                break; // EAGAIN: drained
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                const bool self = event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT);
                if (event->mask & IN_Q_OVERFLOW) {
                    changed = inboxMoved = true;
                } else if (event->wd == m_inboxWatch) {
                    (self ? inboxMoved : changed) = true;
                } else if (event->wd == m_parentWatch) {
                    if (self)
                        parentGone = true;
                    else if (event->len > 0 && qstrcmp(event->name, m_name.constData()) == 0)
                        inboxMoved = true;
                }
                // Anything else is from a watch already given up.
            }
        }
        if (parentGone) {
            // Moved or deleted: whatever is at its path now is the inbox's
            // parent.
            unwatchParent();
            watchParent();
        }
        // A folder gone, or one there again and listed afresh, needs no scan.
        if ((parentGone || inboxMoved) && !lookAtTheInbox())
            return;
        if (!changed || !m_folder || !m_scanTimer || m_scanTimer->isActive())
            return;
        if (m_coalesce.count() <= 0)
            scanForNewFiles();
        else
            m_scanTimer->start(m_coalesce);
    }

    bool takeIgnoreOnce(const QString &path)
    {
        const Clock::Duration now = m_clock.now();
        m_ignoreOnce.removeIf([&](const auto &entry) { return now - entry.value() >= kIgnoreOnceLifetime; });
        return m_ignoreOnce.remove(path) > 0;
    }

    // The time of day from the clock the kernel stamps new files with (its
    // coarse clock, a tick behind the precise one), since the epoch: a file
    // made after this moment never has an earlier birth time.
    static Clock::Duration wallClockNow()
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    static Clock::Duration creationDate(int folder, const QByteArray &name)
    {
        struct statx stx {};
        if (folder >= 0 && ::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) == 0
            && (stx.stx_mask & STATX_BTIME))
            return std::chrono::seconds(stx.stx_btime.tv_sec) + std::chrono::nanoseconds(stx.stx_btime.tv_nsec);
        return Clock::Duration::min();
    }

    void scanForNewFiles()
    {
        if (!m_folder)
            return;
        const HeldFd folder = openWatched();
        if (!folder) {
            // The parent's event for it may still be on its way: nothing is
            // listed from the old folder meanwhile.
            folderGone();
            QMetaObject::invokeMethod(this, [this] { lookAtTheInbox(); }, Qt::QueuedConnection);
            return;
        }
        m_lastSeenAt = wallClockNow();
        auto listing = currentFilenames();
        if (!listing) {
            Log::error(kWatcherLog, QStringLiteral("scan FAILED — %1").arg(listing.error()));
            return;
        }
        const QSet<QByteArray> names = *listing;
        if (!m_baselineEstablished) {
            m_knownFiles = names;
            m_baselineEstablished = true;
            Log::info(kWatcherLog,
                      QStringLiteral("baseline established on first event — %1 files (suppressed as pre-existing)").arg(names.size()));
            return;
        }

        // An entry that gave up stays known until it changes; then it is a
        // new arrival.
        QSet<QByteArray> changedAfterGivingUp;
        for (auto it = m_gaveUp.begin(); it != m_gaveUp.end();) {
            if (!names.contains(it.key())) {
                it = m_gaveUp.erase(it);
                continue;
            }
            if (readEntry(folder.get(), it.key()) != std::optional<EntryReading>(it.value())) {
                changedAfterGivingUp.insert(it.key());
                it = m_gaveUp.erase(it);
                continue;
            }
            ++it;
        }
        const QSet<QByteArray> newNames = (names - m_knownFiles) + changedAfterGivingUp;
        QSet<QByteArray> gone = m_knownFiles - names;
        m_knownFiles = names;
        for (auto it = m_stabilityTasks.cbegin(); it != m_stabilityTasks.cend(); ++it)
            if (!names.contains(it.key()))
                gone.insert(it.key());

        for (const QByteArray &name : std::as_const(gone)) {
            if (auto poller = m_stabilityTasks.find(name); poller != m_stabilityTasks.end()) {
                poller->cancel();
                m_stabilityTasks.erase(poller);
                emitEvent(InboxEvent::lost(urlOf(name)));
            } else {
                emitEvent(InboxEvent::vanished(urlOf(name)));
            }
        }

        if (newNames.isEmpty())
            return;
        Log::info(kWatcherLog, QStringLiteral("detected %1 new file(s)").arg(newNames.size()));

        struct Candidate {
            DetectedFile file;
            QByteArray name;
            Clock::Duration created;
        };
        std::vector<Candidate> collected;
        for (const QByteArray &raw : newNames) {
            const QString name = QFile::decodeName(raw);
            const QString path = m_directory + u'/' + name;
            if (takeIgnoreOnce(path)) {
                Log::info(kWatcherLog, QStringLiteral("ignoring undone file"));
                continue;
            }
            if (SelfWrites::consume(path)) {
                Log::info(kWatcherLog, QStringLiteral("ignoring self-write"));
                continue;
            }
            if (ignoredExtensions().contains(nameExtension(name)))
                continue;
            // What the entry is, the folder holding it says, not its name.
            struct stat st {};
            if (::fstatat(folder.get(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                st.st_mode = 0;
            collected.push_back({DetectedFile::at(path, st.st_mode), raw, creationDate(folder.get(), raw)});
        }
        if (collected.empty())
            return;

        QCollator collator;
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(collected.begin(), collected.end(), [&](const Candidate &a, const Candidate &b) {
            if (a.created != b.created)
                return a.created < b.created;
            return collator.compare(a.file.filename, b.file.filename) < 0;
        });

        QList<DetectedFile> files;
        files.reserve(qsizetype(collected.size()));
        for (const Candidate &c : collected)
            files.append(c.file);
        if (files.size() == 1) {
            Log::info(kWatcherLog, QStringLiteral("APPEARED"));
            emitEvent(InboxEvent::appeared(files.first()));
        } else {
            Log::info(kWatcherLog, QStringLiteral("APPEARED BURST (%1)").arg(files.size()));
            emitEvent(InboxEvent::appearedBurst(files));
        }
        for (const Candidate &c : collected)
            startStabilityPoller(c.file, c.name);
    }

    void startStabilityPoller(const DetectedFile &file, const QByteArray &name)
    {
        if (auto running = m_stabilityTasks.find(name); running != m_stabilityTasks.end())
            running->cancel();
        CancellationToken token;
        m_stabilityTasks.insert(name, token);
        runPoller(this, std::weak_ptr<int>(m_life), file, name, token);
    }

    // One reading of an entry of the folder; nothing when it is gone, or is
    // no longer a file or folder.
    std::optional<EntryReading> readEntry(const QByteArray &name) const
    {
        const HeldFd folder = openWatched();
        return readEntry(folder.get(), name);
    }
    static std::optional<EntryReading> readEntry(int inbox, const QByteArray &name)
    {
        if (inbox < 0)
            return std::nullopt;
        struct stat st {};
        if (::fstatat(inbox, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return std::nullopt;
        EntryReading reading{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim), 0};
        if (S_ISDIR(st.st_mode)) {
            reading.folder = true;
            const int folder = ::openat(inbox, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0)
                return std::nullopt;
            quint64 hash = 14695981039346656037ULL;
            int budget = kTreeEntryLimit;
            foldTree(folder, hash, budget, 0);
            ::close(folder);
            reading.tree = hash;
        }
        return reading;
    }

    // Whether the folder holds a partial download of this name ("name.part",
    // "name.crdownload", ...).
    bool partialDownloadOf(const QByteArray &name) const
    {
        const HeldFd folder = openWatched();
        if (!folder)
            return false;
        for (const QString &extension : ignoredExtensions()) {
            for (const QString &spelt : {extension, extension.toUpper()}) {
                const QByteArray partial = name + '.' + QFile::encodeName(spelt);
                struct stat st {};
                if (::fstatat(folder.get(), partial.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    return true;
            }
        }
        return false;
    }

    // Holds the monitor weakly: a monitor that is gone ends the poller
    // without an event.
    static QCoro::Task<void> runPoller(Monitor *monitor, std::weak_ptr<int> life, DetectedFile file, QByteArray name,
                                       CancellationToken token)
    {
        Clock &clock = monitor->m_clock;
        const Clock::Duration started = clock.now();
        std::optional<EntryReading> previous;
        bool repeatSeen = false;
        bool heldTold = false;
        for (;;) {
            if (token.isCancelled())
                co_return;
            co_await clock.sleep(kPollInterval, token);
            if (token.isCancelled() || life.expired())
                co_return;
            const std::optional<EntryReading> reading = monitor->readEntry(name);
            if (!reading) {
                monitor->finishPoller(name, InboxEvent::lost(file.url), std::nullopt);
                co_return;
            }
            // An empty file while a partial download of its name is under
            // way is a browser's placeholder: the finished download is
            // renamed onto it, and that is the arrival.
            const bool placeholder = reading->size == 0 && !reading->folder && monitor->partialDownloadOf(name);
            // Said once, where a file would have begun to settle: the reason
            // an arrival waits for as long as its download takes.
            if (placeholder && reading == previous && !heldTold) {
                Log::info(kWatcherLog, QStringLiteral("placeholder held — its download is under way"));
                heldTold = true;
            }
            if (reading == previous && !placeholder) {
                if (repeatSeen) {
                    monitor->finishPoller(name, InboxEvent::stable(file), std::nullopt);
                    co_return;
                }
                repeatSeen = true;
                if (!reading->folder)
                    monitor->tellQuiet(file);
            } else {
                repeatSeen = false;
                previous = reading;
            }
            if (clock.now() - started >= kStabilityTimeout) {
                Log::info(kWatcherLog, QStringLiteral("stability timeout — firing .lost"));
                monitor->finishPoller(name, InboxEvent::lost(file.url), reading);
                co_return;
            }
        }
    }

    void finishPoller(const QByteArray &name, InboxEvent event, std::optional<EntryReading> gaveUpAt)
    {
        m_stabilityTasks.remove(name);
        // An entry that gave up is remembered as it was then, so that later
        // events pass over it until it changes (completed, rewritten); one
        // that left is forgotten, so that the name arriving anew is new.
        if (gaveUpAt)
            m_gaveUp.insert(name, *gaveUpAt);
        else if (event.kind == InboxEvent::Kind::lost)
            m_knownFiles.remove(name);
        emitEvent(std::move(event));
    }

    const QString m_directory;
    const QByteArray m_parentPath;
    const QByteArray m_name; // the inbox's name in its parent
    const EventHandler m_handler;
    const QuietHandler m_quiet;
    const WatchedHandler m_watched;
    const QPointer<QObject> m_receiver;
    Clock &m_clock;
    const std::chrono::milliseconds m_coalesce;
    const std::chrono::milliseconds m_reopenInterval;
    const std::shared_ptr<int> m_life = std::make_shared<int>(0);

    bool m_started = false;
    int m_openError = 0;  // why the folder could not be watched, the last time it was tried
    int m_watchError = -1; // what the receiver was last told (-1: nothing yet)
    std::optional<FolderId> m_folder; // the folder watched, while it is
    // The last folder watched was on a drive of its own: a folder under it
    // at its path is not taken for it.
    bool m_onItsOwnDrive = false;
    int m_inotify = -1;
    int m_inboxWatch = -1;
    int m_parentWatch = -1;
    QSocketNotifier *m_source = nullptr;
    int m_mountinfo = -1;
    QSocketNotifier *m_mounts = nullptr; // the mount table's changes
    QTimer *m_scanTimer = nullptr;
    QTimer *m_reopenTimer = nullptr; // only while the parent cannot be watched
    QSet<QByteArray> m_knownFiles;
    // When the inbox folder was last known to be at its path (wall clock),
    // or the moment it went: what a folder made there again holds from
    // after then is new.
    std::optional<Clock::Duration> m_lastSeenAt;
    QHash<QByteArray, EntryReading> m_gaveUp;
    bool m_baselineEstablished = false;
    QHash<QString, Clock::Duration> m_ignoreOnce; // exact path → when it was asked for
    QHash<QByteArray, CancellationToken> m_stabilityTasks;
};

InboxWatcher::InboxWatcher(const QString &directory, EventHandler onEvent)
    : InboxWatcher(directory, std::move(onEvent), Options{})
{
}

InboxWatcher::InboxWatcher(const QString &directory, EventHandler onEvent, Options options)
    : m_directory(directory.isEmpty() ? QDir::homePath() + QStringLiteral("/Downloads") : QDir::cleanPath(directory))
{
    m_thread.setObjectName(QStringLiteral("app.quimo.inbox-watcher"));
    QObject *receiver = options.receiver ? options.receiver : this;
    m_clock = options.clock ? options.clock : &Clock::system();
    m_monitor = new Monitor(m_directory, std::move(onEvent), std::move(options.quiet), std::move(options.watched), receiver,
                            *m_clock, options.coalesce, options.reopenInterval);
    m_monitor->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_monitor, [monitor = m_monitor] { delete monitor; });
    m_thread.start();
}

InboxWatcher::~InboxWatcher()
{
    stop();
    sync();
    m_thread.quit();
    m_thread.wait();
}

void InboxWatcher::start()
{
    QMetaObject::invokeMethod(m_monitor, [monitor = m_monitor] { monitor->start(); }, Qt::QueuedConnection);
}

void InboxWatcher::stop()
{
    QMetaObject::invokeMethod(m_monitor, [monitor = m_monitor] { monitor->stop(); }, Qt::QueuedConnection);
}

void InboxWatcher::ignoreFile(const QString &path)
{
    // Aged from the moment of asking, not from when the thread gets to it.
    QMetaObject::invokeMethod(
        m_monitor, [monitor = m_monitor, path, askedAt = m_clock->now()] { monitor->ignoreFile(path, askedAt); },
        Qt::QueuedConnection);
}

void InboxWatcher::pollStability(const DetectedFile &file)
{
    QMetaObject::invokeMethod(m_monitor, [monitor = m_monitor, file] { monitor->pollStability(file); }, Qt::QueuedConnection);
}

void InboxWatcher::sync()
{
    runBetweenLooks([] {});
}

void InboxWatcher::runBetweenLooks(const std::function<void()> &work)
{
    if (QThread::currentThread() == &m_thread)
        work();
    else
        QMetaObject::invokeMethod(m_monitor, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void InboxWatcher::expectSelfWrite(const QString &path)
{
    SelfWrites::expect(path);
}

void InboxWatcher::forgetSelfWrite(const QString &path)
{
    SelfWrites::forget(path);
}

const QSet<QString> &InboxWatcher::ignoredExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("crdownload"), QStringLiteral("part"),  QStringLiteral("download"),
                                          QStringLiteral("tmp"),        QStringLiteral("partial"), QStringLiteral("dwl"),
                                          QStringLiteral("dwl2")};
    return extensions;
}

} // namespace quimo
