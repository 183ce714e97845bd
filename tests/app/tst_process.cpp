// Starts the real application binary against a private home.
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace quimo;

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void versionAnswersWithoutADisplay()
    {
        QProcess quimo;
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        quimo.setProcessEnvironment(env);
        quimo.start(QStringLiteral(QUIMO_BINARY), {QStringLiteral("--version")});
        QVERIFY(quimo.waitForFinished(10000));
        QCOMPARE(quimo.exitCode(), 0);
        QVERIFY(quimo.readAllStandardOutput().startsWith("Quimo "));
    }

    void damagedStoreShowsOnlyTheRecoveryWindow()
    {
        test::TempHome home;
        const QString store = home.writeFile(QStringLiteral(".local/share/Quimo/quimo.store"),
                                             QByteArray("not a database, but somebody's bytes ").repeated(200));
        const QByteArray before = digest(store);

        QProcess quimo;
        quimo.setProcessEnvironment(environment());
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        quimo.start(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += quimo.readAll()).contains("recovery-only startup"), 15000);
        QTest::qWait(500);
        QCOMPARE(quimo.state(), QProcess::Running); // the window stays until the user quits
        quimo.terminate();
        QVERIFY(quimo.waitForFinished(10000));
        output += quimo.readAll();

        QCOMPARE(digest(store), before);
        QVERIFY(!output.contains("App: started"));
        QVERIFY(!output.contains("registerHotkey"));
        // Nothing else of ours was created beside the untouched store.
        QCOMPARE(QDir(home.home() + QStringLiteral("/.local/share/Quimo")).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("quimo.store")});
    }

    void secondLaunchHandsItsArgumentsToTheFirst()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        test::TempHome home;
        QProcess first;
        first.setProcessEnvironment(environment());
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(QUIMO_BINARY), {});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("App: started"), 15000);

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(QStringLiteral(QUIMO_BINARY), {QStringLiteral("/tmp/some file.pdf")});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAll()).contains("activated by another launch"), 10000);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
