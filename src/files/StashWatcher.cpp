#include "StashWatcher.h"

#include "StashManager.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"

#include <QFile>
#include <QSocketNotifier>

#include <memory>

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
        m_stop.cancel();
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
            bool changed = false;
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_IGNORED)
                    continue; // the watch ended; its cause was reported already
                ++m_changesSeen;
                changed = true;
            }
            if (changed)
                directoryDidChange();
        }
    }

    // A trailing debounce with one wait per watcher: a change only moves the
    // end of the quiet time; the running wait, when it ends, waits again for
    // what is left. A burst of any size holds one timer, not one per event.
    void directoryDidChange()
    {
        m_quiet->until = m_clock.now() + kDebounce;
        if (m_quiet->waiting)
            return;
        m_quiet->waiting = true;
        postWhenQuiet(m_clock, m_quiet, m_stop);
    }

    struct Quiet {
        Clock::Duration until{};
        bool waiting = false;
    };

    static QCoro::Task<void> postWhenQuiet(Clock &clock, std::shared_ptr<Quiet> quiet, CancellationToken stop)
    {
        for (;;) {
            const Clock::Duration left = quiet->until - clock.now();
            if (left <= Clock::Duration::zero())
                break;
            if (!co_await clock.sleep(left, stop))
                co_return; // the watcher is going away
        }
        quiet->waiting = false;
        QMetaObject::invokeMethod(
            &NotificationCenter::instance(), [] { NotificationCenter::instance().post(Notifications::stashDirectoryChanged); },
            Qt::QueuedConnection);
    }

    Clock &m_clock;
    std::atomic<bool> &m_watching;
    std::atomic<int> &m_changesSeen;
    int m_descriptor = -1;
    QSocketNotifier *m_source = nullptr;
    std::shared_ptr<Quiet> m_quiet = std::make_shared<Quiet>();
    CancellationToken m_stop;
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
