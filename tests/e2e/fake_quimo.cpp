// Stands in for the quimo program when quimo-send-to starts one: records how
// it was started, holds the instance lock with its process id in it as Quimo
// does, takes the application's bus name after a chosen delay (or never), and
// records when the doorbell rings. The record goes to the file
// named by QUIMO_FAKE_RECORD, one "key value" line each.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void record(const QByteArray &line)
{
    QFile file(qEnvironmentVariable("QUIMO_FAKE_RECORD"));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

QByteArray now()
{
    return QByteArray::number(QDateTime::currentMSecsSinceEpoch());
}

class Doorbell : public QObject
{
    Q_OBJECT
public slots:
    void rang()
    {
        record("doorbell " + now());
        QCoreApplication::quit();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    record("program " + QFile::encodeName(QCoreApplication::applicationFilePath()));
    record("arguments " + QByteArray::number(argc - 1));
    record("startup-id " + qgetenv("DESKTOP_STARTUP_ID"));
    record("activation-token " + qgetenv("XDG_ACTIVATION_TOKEN"));
    record("started " + now());

    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo");
    QDir().mkpath(data);
    // Kept open, and so locked, until the program ends.
    const int lock = ::open(QFile::encodeName(data + QStringLiteral("/instance.lock")).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(lock, 0) != 0
        || ::write(lock, pid.constData(), size_t(pid.size())) != pid.size())
        record("lock failed");

    QDBusConnection bus = QDBusConnection::sessionBus();
    Doorbell doorbell;
    bus.connect(QString(), QString(), QStringLiteral("app.quimo"), QStringLiteral("finderSortRequest"), &doorbell,
                SLOT(rang()));
    // A negative delay: the name is never taken, like a Quimo that fails to start.
    const int delay = qEnvironmentVariableIntValue("QUIMO_FAKE_APPEAR_MS");
    if (delay >= 0) {
        QTimer::singleShot(delay, &app, [&bus] {
            bus.interface()->registerService(QStringLiteral("app.quimo.Quimo"));
            record("registered " + now());
        });
    }
    QTimer::singleShot(15000, &app, &QCoreApplication::quit);
    return app.exec();
}

#include "fake_quimo.moc"
