#include "InboxWatcher.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/SelfWrites.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace {

const QString kComponent = QStringLiteral("InboxWatcher");

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Lives on the watcher's thread; every field is touched there only.
class InboxWatcher::Monitor : public QObject
{
public:
    Monitor(QString directory, EventHandler handler, QObject *receiver, Clock &clock, std::chrono::milliseconds coalesce)
        : m_directory(std::move(directory)), m_handler(std::move(handler)), m_receiver(receiver), m_clock(clock),
          m_coalesce(coalesce)
    {
    }

    ~Monitor() override { stop(); }

    void start()
    {
        if (m_started)
            return;
        m_started = true;

        // The folder is opened once; the watch is added through that
        // descriptor before the first listing, and every later listing and
        // size reading goes through it too.
        m_dirfd = ::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_dirfd >= 0) {
            m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            constexpr uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                | IN_MOVE_SELF | IN_CLOSE_WRITE | IN_ONLYDIR;
            const QByteArray handle = "/proc/self/fd/" + QByteArray::number(m_dirfd);
            if (m_inotify < 0 || ::inotify_add_watch(m_inotify, handle.constData(), mask) < 0) {
                closeDescriptors();
            }
        }

        if (auto names = currentFilenames()) {
            m_knownFiles = *names;
            m_baselineEstablished = true;
            Log::info(kComponent, QStringLiteral("started — %1 existing files").arg(m_knownFiles.size()));
        } else {
            m_knownFiles.clear();
            m_baselineEstablished = false;
            Log::info(kComponent, QStringLiteral("baseline FAILED: %1 (will retry on first event)").arg(names.error()));
        }

        if (m_dirfd < 0) {
            Log::error(kComponent, QStringLiteral("FAILED to open inbox — fd=-1"));
            return;
        }
        Log::info(kComponent, QStringLiteral("monitoring fd=%1").arg(m_dirfd));

        m_scanTimer = new QTimer(this);
        m_scanTimer->setSingleShot(true);
        m_scanTimer->setTimerType(Qt::PreciseTimer);
        connect(m_scanTimer, &QTimer::timeout, this, [this] { scanForNewFiles(); });
        m_source = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_source, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }

    void stop()
    {
        for (const CancellationToken &poller : std::as_const(m_stabilityTasks))
            poller.cancel();
        m_stabilityTasks.clear();
        delete m_scanTimer;
        m_scanTimer = nullptr;
        delete m_source;
        m_source = nullptr;
        closeDescriptors();
    }

    void ignoreFile(const QString &path, Clock::Duration askedAt) { m_ignoreOnce.insert(QDir::cleanPath(path), askedAt); }

    void pollStability(const DetectedFile &file)
    {
        if (m_stabilityTasks.contains(file.filename))
            return;
        m_knownFiles.insert(file.filename);
        startStabilityPoller(file);
    }

private:
    void closeDescriptors()
    {
        if (m_inotify >= 0)
            ::close(m_inotify);
        m_inotify = -1;
        if (m_dirfd >= 0)
            ::close(m_dirfd);
        m_dirfd = -1;
    }

    void emitEvent(InboxEvent event)
    {
        QObject *receiver = m_receiver;
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver, [handler = m_handler, event = std::move(event)] { handler(event); }, Qt::QueuedConnection);
    }

    QUrl urlOf(const QString &name) const { return QUrl::fromLocalFile(m_directory + u'/' + name); }

    // The names of the folder's entries, hidden entries and links left out.
    std::expected<QSet<QString>, QString> currentFilenames() const
    {
        if (m_dirfd < 0)
            return std::unexpected(errnoText(ENOENT));
        const int listing = ::openat(m_dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0)
            return std::unexpected(errnoText(errno));
        DIR *dir = ::fdopendir(listing);
        if (!dir) {
            const int error = errno;
            ::close(listing);
            return std::unexpected(errnoText(error));
        }
        QSet<QString> names;
        errno = 0;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue; // ".", ".." and hidden entries
            const QString name = QFile::decodeName(entry->d_name);
            bool isLink = entry->d_type == DT_LNK;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                isLink = ::fstatat(m_dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            }
            if (isLink) {
                Log::info(kComponent, QStringLiteral("skipping symlink %1 (unsupported in inbox)").arg(name));
                continue;
            }
            names.insert(name);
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
        bool changed = false;
        for (;;) {
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            if (length <= 0)
                break; // EAGAIN: drained
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (!(event->mask & IN_IGNORED))
                    changed = true;
            }
        }
        if (!changed || !m_scanTimer || m_scanTimer->isActive())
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

    Clock::Duration creationDate(const QString &name) const
    {
        struct statx stx {};
        if (m_dirfd >= 0
            && ::statx(m_dirfd, QFile::encodeName(name).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) == 0
            && (stx.stx_mask & STATX_BTIME))
            return std::chrono::seconds(stx.stx_btime.tv_sec) + std::chrono::nanoseconds(stx.stx_btime.tv_nsec);
        return Clock::Duration::min();
    }

    void scanForNewFiles()
    {
        auto listing = currentFilenames();
        if (!listing) {
            Log::error(kComponent, QStringLiteral("scan FAILED — %1").arg(listing.error()));
            return;
        }
        const QSet<QString> names = *listing;
        if (!m_baselineEstablished) {
            m_knownFiles = names;
            m_baselineEstablished = true;
            Log::info(kComponent,
                      QStringLiteral("baseline established on first event — %1 files (suppressed as pre-existing)").arg(names.size()));
            return;
        }

        const QSet<QString> newNames = names - m_knownFiles;
        QSet<QString> gone = m_knownFiles - names;
        m_knownFiles = names;
        for (auto it = m_stabilityTasks.cbegin(); it != m_stabilityTasks.cend(); ++it)
            if (!names.contains(it.key()))
                gone.insert(it.key());

        for (const QString &name : std::as_const(gone)) {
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
        Log::info(kComponent, QStringLiteral("detected %1 new file(s)").arg(newNames.size()));

        struct Candidate {
            DetectedFile file;
            Clock::Duration created;
        };
        std::vector<Candidate> collected;
        for (const QString &name : newNames) {
            const QString path = m_directory + u'/' + name;
            if (takeIgnoreOnce(path)) {
                Log::info(kComponent, QStringLiteral("ignoring undone file"));
                continue;
            }
            if (SelfWrites::consume(path)) {
                Log::info(kComponent, QStringLiteral("ignoring self-write"));
                continue;
            }
            if (name.startsWith(u'.'))
                continue;
            if (ignoredExtensions().contains(nameExtension(name)))
                continue;
            collected.push_back({DetectedFile{QUrl::fromLocalFile(path), name, arrivalExtension(name)}, creationDate(name)});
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
        for (Candidate &c : collected)
            files.append(std::move(c.file));
        if (files.size() == 1) {
            Log::info(kComponent, QStringLiteral("APPEARED"));
            emitEvent(InboxEvent::appeared(files.first()));
        } else {
            Log::info(kComponent, QStringLiteral("APPEARED BURST (%1)").arg(files.size()));
            emitEvent(InboxEvent::appearedBurst(files));
        }
        for (const DetectedFile &file : std::as_const(files))
            startStabilityPoller(file);
    }

    void startStabilityPoller(const DetectedFile &file)
    {
        CancellationToken token;
        m_stabilityTasks.insert(file.filename, token);
        runPoller(this, std::weak_ptr<int>(m_life), file, token);
    }

    std::optional<quint64> readSize(const QString &name) const
    {
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(name);
        const int rc = m_dirfd >= 0 ? ::fstatat(m_dirfd, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW)
                                    : ::lstat(QFile::encodeName(m_directory + u'/' + name).constData(), &st);
        if (rc != 0 || st.st_size < 0)
            return std::nullopt;
        return quint64(st.st_size);
    }

    // Holds the monitor weakly: a monitor that is gone ends the poller
    // without an event.
    static QCoro::Task<void> runPoller(Monitor *monitor, std::weak_ptr<int> life, DetectedFile file, CancellationToken token)
    {
        Clock &clock = monitor->m_clock;
        const Clock::Duration started = clock.now();
        quint64 previous = 0;
        bool repeatSeen = false;
        for (;;) {
            if (token.isCancelled())
                co_return;
            co_await clock.sleep(kPollInterval, token);
            if (token.isCancelled() || life.expired())
                co_return;
            const std::optional<quint64> size = monitor->readSize(file.filename);
            if (!size) {
                monitor->finishPoller(file, InboxEvent::lost(file.url));
                co_return;
            }
            if (*size > 0 && *size == previous) {
                if (repeatSeen) {
                    monitor->finishPoller(file, InboxEvent::stable(file));
                    co_return;
                }
                repeatSeen = true;
            } else {
                repeatSeen = false;
                previous = *size;
            }
            if (clock.now() - started >= kStabilityTimeout) {
                Log::info(kComponent, QStringLiteral("stability timeout — firing .lost"));
                monitor->finishPoller(file, InboxEvent::lost(file.url));
                co_return;
            }
        }
    }

    void finishPoller(const DetectedFile &file, InboxEvent event)
    {
        m_stabilityTasks.remove(file.filename);
        // A name that never settled is forgotten, so that the file is seen
        // again when it is completed or shows up anew.
        if (event.kind == InboxEvent::Kind::lost)
            m_knownFiles.remove(file.filename);
        emitEvent(std::move(event));
    }

    const QString m_directory;
    const EventHandler m_handler;
    const QPointer<QObject> m_receiver;
    Clock &m_clock;
    const std::chrono::milliseconds m_coalesce;
    const std::shared_ptr<int> m_life = std::make_shared<int>(0);

    bool m_started = false;
    int m_dirfd = -1;
    int m_inotify = -1;
    QSocketNotifier *m_source = nullptr;
    QTimer *m_scanTimer = nullptr;
    QSet<QString> m_knownFiles;
    bool m_baselineEstablished = false;
    QHash<QString, Clock::Duration> m_ignoreOnce; // exact path → when it was asked for
    QHash<QString, CancellationToken> m_stabilityTasks;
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
    m_monitor = new Monitor(m_directory, std::move(onEvent), receiver, *m_clock, options.coalesce);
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
    if (QThread::currentThread() == &m_thread)
        return;
    QMetaObject::invokeMethod(m_monitor, [] {}, Qt::BlockingQueuedConnection);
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
