#include "SingleInstance.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quimo {
namespace {
const QString kComponent = QStringLiteral("SingleInstance");
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments)
{
    const QString dir = AppPaths::runtimeDir();
    if (!AppPaths::ensureDir(dir, 0700)) {
        Log::error(kComponent, QStringLiteral("could not create %1").arg(dir));
        return Role::Failed;
    }
    const QByteArray lockPath = QFile::encodeName(dir + QStringLiteral("/quimo.lock"));
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        Log::error(kComponent, QStringLiteral("could not open the instance lock"));
        return Role::Failed;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
        // The first instance may still be starting: give its bus name a moment.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (forward(arguments))
                return Role::Secondary;
            QThread::msleep(100);
        }
        Log::warning(kComponent, QStringLiteral("another Quimo is running but did not answer"));
        return Role::Secondary;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::warning(kComponent, QStringLiteral("no session bus; later launches cannot reach this one"));
        return Role::Primary;
    }
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    if (!bus.registerService(kServiceName))
        Log::warning(kComponent, QStringLiteral("could not own %1: %2").arg(kServiceName, bus.lastError().message()));
    return Role::Primary;
}

bool SingleInstance::forward(const QStringList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kServiceName))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kServiceName, QStringLiteral("Activate"));
    call << arguments;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QStringList &arguments)
{
    Log::info(kComponent, QStringLiteral("activated by another launch"));
    emit activated(arguments);
}

} // namespace quimo
