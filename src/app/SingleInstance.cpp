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

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        return Role::NoDataFolder;
    }
    m_lockFd = ::openat(*dir, "instance.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openError = errno;
    ::close(*dir);
    if (m_lockFd < 0) {
        Log::error(kComponent, QStringLiteral("could not open the instance lock: %1").arg(QString::fromLocal8Bit(std::strerror(openError))));
        return Role::NoDataFolder;
    }
    if (tryLock())
        return becomePrimary();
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

std::optional<qint64> SingleInstance::lockHolder() const
{
    // A lock that is no plain file of this user's names no Quimo of this
    // user's (the lock's folder is private, so only a mistake or another
    // account's program could have put one there).
    struct stat st {};
    if (::fstat(m_lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    char text[32] = {};
    const ssize_t n = ::pread(m_lockFd, text, sizeof text - 1, 0);
    bool ok = false;
    const qint64 pid = n > 0 ? QByteArray(text, int(n)).trimmed().toLongLong(&ok) : 0;
    return ok && pid > 0 ? std::optional(pid) : std::nullopt;
}

std::optional<SingleInstance::Owner> SingleInstance::nameOwner() const
{
    // The process is asked of the owner's own connection name, which no other
    // connection ever gets: a call addressed to it reaches the process that
    // was checked, even when the well-known name changes hands in between.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<QString> connection = bus->serviceOwner(kServiceName);
    if (!connection.isValid())
        return std::nullopt;
    const QDBusReply<uint> pid = bus->servicePid(connection.value());
    if (!pid.isValid() || pid.value() == 0)
        return std::nullopt;
    return Owner{connection.value(), qint64(pid.value())};
}

SingleInstance::Role SingleInstance::becomePrimary()
{
    // Who holds the lock is written in it: a later launch knows the main
    // instance by it, and hands its launch to the bus name's owner only when
    // that is the same process. The earlier holder's is read first.
    const std::optional<qint64> earlier = lockHolder();
    const QByteArray self = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_lockFd, 0) != 0 || ::pwrite(m_lockFd, self.constData(), size_t(self.size()), 0) != self.size())
        Log::warning(kComponent, QStringLiteral("could not write this instance into its lock"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::warning(kComponent, QStringLiteral("no session bus; later launches cannot reach this one"));
        return Role::Primary;
    }
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    // Queued: an instance that has just quit may not have left the bus yet;
    // the name comes to us as soon as it has. Any other owner is not this
    // home's Quimo (that one would hold the lock we hold): an impostor, or
    // a Quimo of another home. This one starts anyway, and says so, and the
    // name comes to it once the other lets go.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
        kServiceName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid()) {
        Log::warning(kComponent, QStringLiteral("could not own %1: %2").arg(kServiceName, owned.error().message()));
    } else if (owned.value() == QDBusConnectionInterface::ServiceQueued) {
        const std::optional<Owner> owner = nameOwner();
        const bool quitting = owner && earlier && owner->pid == *earlier;
        if (!(quitting && awaitName())) {
            if (m_interrupted)
                return Role::Interrupted;
            const QString who = owner ? QStringLiteral("process %1").arg(owner->pid) : QStringLiteral("another program");
            Log::warning(kComponent, QStringLiteral("%1 holds the bus name %2 and is not this Quimo; starting without "
                                                    "it until it lets go")
                                         .arg(who, kServiceName));
            std::fprintf(stderr, "quimo: another program holds Quimo's bus name (%s); Quimo starts anyway, but other "
                                 "launches and your file manager cannot reach it until that program quits\n",
                         qPrintable(kServiceName));
        }
    }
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
    bool impostor = false;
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
        // The launch goes only to the instance that holds the lock: another
        // owner of the name is an impostor, and is told nothing.
        const std::optional<Owner> owner = nameOwner();
        impostor = !owner || owner->pid != lockHolder();
        if (impostor)
            return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(owner->connection, kObjectPath, kServiceName, QStringLiteral("Activate"));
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
        return becomePrimary();
    }
    if (impostor && !answered) {
        Log::warning(kComponent, QStringLiteral("another program holds the bus name %1, not the running Quimo; this "
                                                "launch was handed to no one")
                                     .arg(kServiceName));
        std::fprintf(stderr, "quimo: Quimo is running, but another program holds its bus name (%s), so this launch "
                             "cannot reach it; quit that program and try again\n",
                     qPrintable(kServiceName));
        return Role::Failed;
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
