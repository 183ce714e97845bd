// The main window of the real program over a temporary home: what it opens on
// follows the two settings onboarding and the welcome-back flow leave, as
// told by its log.

#include "../files/FilesFixture.h"
#include "support/BuildTree.h"

#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "support/TempHome.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace quimo;
using namespace quimo::test;

// Each data row seeds a temporary home from this process, then runs the built program as a child
// and judges it by its output alone. The settings are written before the child starts, so its
// first window already depends on them. Output gathers in one log from start to exit, and the
// checks on it wait until the child has ended.
class TestMainWindowApp : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheRootsChoice_data()
    {
        // An invalid QVariant means the setting is never written, which differs from storing
        // false. Only validity is tested below, so the true in a row merely marks it as present.
        QTest::addColumn<QVariant>("onboarded");
        QTest::addColumn<QVariant>("seen");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("fresh home") << QVariant() << QVariant() << QByteArray("MainWindow: shows onboarding");
        QTest::newRow("welcome back") << QVariant(true) << QVariant() << QByteArray("MainWindow: shows welcomeBack");
        QTest::newRow("onboarded") << QVariant(true) << QVariant(true) << QByteArray("MainWindow: shows main, tab chat");
    }
    void opensOnTheRootsChoice()
    {
        QFETCH(QVariant, onboarded);
        QFETCH(QVariant, seen);
        QFETCH(QByteArray, shown);
        TempHome home;
        if (onboarded.isValid()) {
            // As onboarding leaves it: a folder approved and its reference stored.
            QDir().mkpath(home.home() + QStringLiteral("/Documents"));
            approve({QStringLiteral("~/Documents")});
            BookmarkManager::saveBookmark(QStringLiteral("~/Documents"));
            UserDefaults::standard().setValue(QStringLiteral("onboardingComplete"), true);
        }
        if (seen.isValid())
            UserDefaults::standard().setValue(QStringLiteral("alphaContinuationSeen"), true);

        QProcess quimo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        quimo.setProcessEnvironment(env);
        // Qt logs to stderr by default; merging lets readAll on standard output return those lines
        // too.
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        quimo.start(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitForStarted());
        QByteArray log;
        // The condition runs again on each poll, and readAll drains what it returns, so the pieces
        // are appended. A child that exits early also ends the wait, and the next check then fails
        // with its log instead of after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((log += quimo.readAll()).contains("App: started")
                                     || quimo.state() == QProcess::NotRunning,
                                 30000);
        QVERIFY2(quimo.state() == QProcess::Running, log.constData());
        ::kill(pid_t(quimo.processId()), SIGTERM);
        QVERIFY(quimo.waitForFinished(15000));
        // Picks up lines written between the last poll and the exit, as the screen may be logged
        // after "App: started".
        log += quimo.readAll();
        QVERIFY2(log.contains(shown), log.constData());
        // The window loaded without a QML warning.
        QVERIFY2(!log.contains(".qml:"), log.constData());
    }
};

QTEST_GUILESS_MAIN(TestMainWindowApp)
#include "tst_mainwindowapp.moc"
