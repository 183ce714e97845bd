#include "SingleInstance.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quimo {
namespace {
const QString kComponent = QStringLiteral("SingleInstance");
// How often a waiting launch looks at the lock and the bus name again.
constexpr int kPollMs = 50;
} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    stopAnswering();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments)
{
    // The lock lives in the data folder, which belongs to the user and home:
    // launches that see different runtime folders (another session, ssh,
    // cron) still meet there. It is opened inside the folder as it was
    // checked, never by its path again.
    const auto dir = AppPaths::openPrivateDir(AppPaths::dataDir());
    if (!dir) {
        Log::error(kComponent, QStringLiteral("no private data folder: %1").arg(dir.error().message));
        return Role::Failed;
    }
    m_lockFd = ::openat(*dir, "instance.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(*dir);
    if (m_lockFd < 0) {
        Log::error(kComponent, QStringLiteral("could not open the instance lock"));
        return Role::Failed;
    }
    if (tryLock())
        return becomePrimary(arguments);
    return handOff(arguments);
}

void SingleInstance::interrupt()
{
    m_interrupted = true;
    if (m_waiting)
        m_waiting->exit();
}

bool SingleInstance::tryLock()
{
    return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Role SingleInstance::becomePrimary(const QStringList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::warning(kComponent, QStringLiteral("no session bus; later launches cannot reach this one"));
        return Role::Primary;
    }
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    // Queued: an instance that has just quit may not have left the bus yet; the
    // name comes to us as soon as it has. Until it has, this launch is not the
    // main one: a Quimo that keeps the name is running on this session.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
        kServiceName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid())
        Log::warning(kComponent, QStringLiteral("could not own %1: %2").arg(kServiceName, owned.error().message()));
    else if (owned.value() == QDBusConnectionInterface::ServiceQueued && !awaitName())
        return yieldToOwner(arguments);
    m_answering = true;
    // A quitting instance must not take activations it will never act on: once
    // the name is gone, a later launch waits for the lock and starts instead.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SingleInstance::stopAnswering);
    return Role::Primary;
}

bool SingleInstance::awaitName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDeadlineTimer deadline(kHandOffWaitMs);
    QEventLoop loop;
    bool owned = false;
    auto step = [&] {
        const QDBusReply<QString> owner = bus.interface()->serviceOwner(kServiceName);
        owned = owner.isValid() && owner.value() == bus.baseService();
        if (owned || deadline.hasExpired())
            loop.exit();
    };
    step();
    if (owned)
        return true;
    waitLooking(loop, step);
    return owned && !m_interrupted;
}

void SingleInstance::waitLooking(QEventLoop &loop, const std::function<void()> &step)
{
    QTimer poll;
    poll.setInterval(kPollMs);
    connect(&poll, &QTimer::timeout, &loop, step);
    poll.start();
    m_waiting = &loop;
    if (!m_interrupted)
        loop.exec();
    m_waiting = nullptr;
}

SingleInstance::Role SingleInstance::yieldToOwner(const QStringList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.interface()->unregisterService(kServiceName);
    bus.unregisterObject(kObjectPath);
    ::close(m_lockFd);
    m_lockFd = -1;
    if (m_interrupted)
        return Role::Interrupted;
    Log::warning(kComponent, QStringLiteral("another Quimo keeps the bus name; handing this launch to it"));
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kServiceName, QStringLiteral("Activate"));
    call << arguments;
    if (bus.call(call, QDBus::Block, kHandOffWaitMs).type() == QDBusMessage::ErrorMessage)
        Log::warning(kComponent, QStringLiteral("another Quimo is running but did not answer"));
    return Role::Secondary;
}

void SingleInstance::stopAnswering()
{
    if (!m_answering)
        return;
    m_answering = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.interface()->unregisterService(kServiceName);
    bus.unregisterObject(kObjectPath);
}

SingleInstance::Role SingleInstance::handOff(const QStringList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::warning(kComponent, QStringLiteral("another Quimo is running but there is no session bus to reach it"));
        return Role::Secondary;
    }

    const QDeadlineTimer deadline(kHandOffWaitMs);
    QEventLoop loop;
    bool lockTaken = false;
    bool answered = false;
    bool inFlight = false;
    // One look at the lock and the name. The activation is sent once; it is sent
    // again only when the bus reports it undelivered (the first left the bus).
    auto step = [&] {
        if (tryLock()) {
            lockTaken = true;
            loop.exit();
            return;
        }
        if (deadline.hasExpired()) {
            loop.exit();
            return;
        }
        if (inFlight || !bus.interface()->isServiceRegistered(kServiceName))
            return; // answer pending, or the first is starting or quitting
        QDBusMessage call =
            QDBusMessage::createMethodCall(kServiceName, kObjectPath, kServiceName, QStringLiteral("Activate"));
        call << arguments;
        // The bus's own timeout lies past ours: an error reply means "not delivered".
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kHandOffWaitMs + 1000), &loop);
        inFlight = true;
        connect(watcher, &QDBusPendingCallWatcher::finished, &loop, [&, watcher] {
            watcher->deleteLater();
            inFlight = false;
            if (!watcher->isError()) {
                answered = true;
                loop.exit();
            }
        });
    };

    step();
    if (!lockTaken) {
        Log::info(kComponent, QStringLiteral("another Quimo is running; handing this launch to it"));
        waitLooking(loop, step);
    }

    if (m_interrupted)
        return Role::Interrupted;
    if (lockTaken) {
        Log::info(kComponent, QStringLiteral("the earlier Quimo has quit; this launch carries on as the main instance"));
        return becomePrimary(arguments);
    }
    if (!answered)
        Log::warning(kComponent, QStringLiteral("another Quimo is running but did not answer"));
    return Role::Secondary;
}

void SingleInstance::Activate(const QStringList &arguments)
{
    Log::info(kComponent, QStringLiteral("activated by another launch"));
    emit activated(arguments);
}

} // namespace quimo
