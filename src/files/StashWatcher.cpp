#include "StashWatcher.h"

#include "StashManager.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"

#include <QFile>
#include <QSocketNotifier>

#include <unistd.h>

#include <sys/inotify.h>

namespace quimo {

// Lives on the watcher's thread; every field is touched there only.
class StashWatcher::Monitor : public QObject
{
public:
    Monitor(Clock &clock, std::atomic<bool> &watching, std::atomic<int> &changesSeen)
        : m_clock(clock), m_watching(watching), m_changesSeen(changesSeen)
    {
    }
    ~Monitor() override
    {
        m_debounce.cancel();
        delete m_source;
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    void start()
    {
        if (m_started)
            return;
        m_started = true;
        const QString path = StashManager::stashDirectory();
        m_descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Entries created, deleted or renamed, and the folder itself going
        // away; attribute and content changes are left out on purpose.
        constexpr uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (m_descriptor < 0 || ::inotify_add_watch(m_descriptor, QFile::encodeName(path).constData(), mask) < 0) {
            Log::error(QStringLiteral("StashWatcher"), QStringLiteral("failed to open %1").arg(path));
            if (m_descriptor >= 0)
                ::close(m_descriptor);
            m_descriptor = -1;
            return;
        }
        m_source = new QSocketNotifier(m_descriptor, QSocketNotifier::Read);
        QObject::connect(m_source, &QSocketNotifier::activated, this, [this] { readEvents(); });
        m_watching = true;
    }

private:
    void readEvents()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
            if (length <= 0)
                return; // EAGAIN: drained
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_IGNORED)
                    continue; // the watch ended; its cause was reported already
                ++m_changesSeen;
                directoryDidChange();
            }
        }
    }

    // A trailing debounce: each change restarts the wait.
    void directoryDidChange()
    {
        m_debounce.cancel();
        m_debounce = CancellationToken();
        postAfterQuietTime(m_clock, m_debounce);
    }

    static QCoro::Task<void> postAfterQuietTime(Clock &clock, CancellationToken token)
    {
        if (!co_await clock.sleep(kDebounce, token))
            co_return;
        QMetaObject::invokeMethod(
            &NotificationCenter::instance(), [] { NotificationCenter::instance().post(Notifications::stashDirectoryChanged); },
            Qt::QueuedConnection);
    }

    Clock &m_clock;
    std::atomic<bool> &m_watching;
    std::atomic<int> &m_changesSeen;
    int m_descriptor = -1;
    QSocketNotifier *m_source = nullptr;
    CancellationToken m_debounce;
    bool m_started = false;
};

StashWatcher::StashWatcher(Clock *clock, QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("app.quimo.stash-watcher"));
    m_monitor = new Monitor(clock ? *clock : Clock::system(), m_watching, m_changesSeen);
    m_monitor->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_monitor, [monitor = m_monitor] { delete monitor; });
    m_thread.start();
}

StashWatcher::~StashWatcher()
{
    m_thread.quit();
    m_thread.wait();
}

void StashWatcher::start()
{
    QMetaObject::invokeMethod(m_monitor, [monitor = m_monitor] { monitor->start(); }, Qt::QueuedConnection);
}

} // namespace quimo
