/*
 * Checks which paths may be opened or shown in the file manager, and how a bare file name is
 * looked up on disk. The tests run in a temporary home where ~/Work is approved, and a fake
 * desktop records the requests that reach it, so the returned bool and the recorded lists can be
 * compared. The backend and the clock are static overrides: the backend goes in before each test
 * function or data row, and both are cleared after it.
 */
#include "FilesFixture.h"

#include "core/Async.h"
#include "files/AccessSettings.h"
#include "files/FileRevealer.h"
#include "platform/Revealer.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"

#include <QUrl>

using namespace quimo;
using namespace quimo::test;

namespace {

// Moves time on by one second at each read: the first now() gives 1 s, the second 2 s. Code with a
// time limit thus runs out after a number of reads, without real waiting.
class JumpingClock final : public Clock
{
public:
    Duration now() const override { return std::chrono::seconds(++m_reads); }
    QCoro::Task<bool> sleep(Duration, CancellationToken) override { co_return true; }
private:
    mutable int m_reads = 0;
};

} // namespace

class TestRevealer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    FakeDesktop m_desktop;
    QString h;

    QString H(const QString &rel) const { return h + '/' + rel; }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        m_desktop = FakeDesktop{};
        Revealer::setBackendForTesting(m_desktop.backend());
        touch(H("Work/report.pdf"), "%PDF-1.4");
        mkdirs(H("Elsewhere"));
        mkdirs(H("Downloads"));
        approve({"~/Work"});
    }
    void cleanup()
    {
        // Qt Test calls cleanup even when a failed check has returned early from the test, so
        // resetting the overrides here keeps them from reaching the next test.
        Revealer::setBackendForTesting(std::nullopt);
        FileRevealer::setClockForTesting(nullptr);
        m_home.reset();
    }

    void outsideApprovedFoldersIsBlocked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("outside") << "~/Elsewhere/x.pdf";
        // By name this sits inside the approved folder, but it links to ~/Elsewhere, so it must be
        // judged by its target.
        QTest::newRow("a link out of an approved folder") << "~/Work/out";
        QTest::newRow("key folder") << "~/.ssh/id_rsa";
    }
    void outsideApprovedFoldersIsBlocked()
    {
        QFETCH(QString, path);
        touch(H("Elsewhere/x.pdf"));
        QFile::link(H("Elsewhere"), H("Work/out"));
        LogCapture log;
        QVERIFY(!FileRevealer::revealSafely(path, "history"));
        QVERIFY(!FileRevealer::openSafely(path, "history"));
        QVERIFY(log.contains("[Quimo] FileRevealer.history: BLOCKED — path outside approved folders: " + path));
        QVERIFY(m_desktop.opened.isEmpty() && m_desktop.shown.isEmpty());
    }

    void openAndReveal()
    {
        QVERIFY(FileRevealer::openSafely(H("Work/report.pdf"), "chat"));
        QCOMPARE(m_desktop.opened, QStringList{H("Work/report.pdf")});
        QVERIFY(FileRevealer::revealSafely("~/Work/report.pdf", "chat"));
        QCOMPARE(m_desktop.shown, QStringList{H("Work/report.pdf")});
        // A folder opens in the file manager.
        QVERIFY(FileRevealer::openSafely(H("Work"), "chat"));
        QCOMPARE(m_desktop.opened.last(), H("Work"));
        // A link inside an approved folder is opened as what it points at.
        QVERIFY(QFile::link(H("Work/report.pdf"), H("Work/alias.pdf")));
        QVERIFY(FileRevealer::openSafely(H("Work/alias.pdf"), "chat"));
        QCOMPARE(m_desktop.opened.last(), H("Work/report.pdf"));
    }

    void goneFileIsReportedNotOpened()
    {
        LogCapture log;
        QVERIFY(!FileRevealer::openSafely(H("Work/gone.pdf"), "stash"));
        // Unlike the BLOCKED message, which repeats the path as passed, this one shortens the home
        // folder to a tilde.
        QVERIFY(log.contains("[Quimo] FileRevealer.stash: FAILED — file no longer at ~/Work/gone.pdf"));
        QVERIFY(m_desktop.opened.isEmpty());
        // A reveal still goes ahead: the file manager deals with it.
        QVERIFY(FileRevealer::revealSafely(H("Work/gone.pdf"), "stash"));
        QCOMPARE(m_desktop.shown, QStringList{H("Work/gone.pdf")});
    }

    void revealFallsBackToTheFolder()
    {
        // With ShowItems failing, the reveal opens the parent folder instead and still returns
        // true; the error is just logged.
        m_desktop.showItemsError = "org.freedesktop.DBus.Error.ServiceUnknown";
        LogCapture log;
        QVERIFY(FileRevealer::revealSafely(H("Work/report.pdf"), "banner"));
        QCOMPARE(m_desktop.opened, QStringList{H("Work")});
        QVERIFY(log.contains("FileRevealer: ShowItems failed (org.freedesktop.DBus.Error.ServiceUnknown)"));
    }

    void programsAreShownNotOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("launchable");
        // The permission bit is the one sign here, and the #! line is the one sign in the next
        // row, as neither name has an extension.
        QTest::newRow("executable bit") << "tool" << QByteArray("data") << true << true;
        QTest::newRow("script without the bit") << "run" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false << true;
        QTest::newRow("desktop launcher") << "evil.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << false << true;
        QTest::newRow("shell script by name") << "install.sh" << QByteArray("echo hi\n") << false << true;
        QTest::newRow("python by name") << "tool.py" << QByteArray("print(1)\n") << false << true;
        // The length is given because the contents end in a zero byte; without it the constructor
        // would stop after three bytes.
        QTest::newRow("windows program") << "setup.exe" << QByteArray("MZ\x90\x00", 4) << false << true;
        QTest::newRow("plain text") << "notes.txt" << QByteArray("hello") << false << false;
        QTest::newRow("document") << "report.pdf" << QByteArray("%PDF-1.4") << false << false;
    }
    void programsAreShownNotOpened()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(bool, executable);
        QFETCH(bool, launchable);
        const QString path = touch(H("Work/") + name, contents);
        if (executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        QCOMPARE(FileRevealer::isLaunchable(path), launchable);
        QVERIFY(FileRevealer::openSafely(path, "chat"));
        // openSafely returns true either way, so the two lists tell the outcome: for tool.py
        // opened stays empty and shown gets an entry, for notes.txt it is the reverse.
        QCOMPARE(m_desktop.opened.isEmpty(), launchable);
        QCOMPARE(m_desktop.shown.isEmpty(), !launchable);
    }

    void resolveURL()
    {
        touch(H("Downloads/both.pdf"), "d");
        touch(H("Work/a/both.pdf"), "w");
        touch(H("Work/1/2/3/4/5/six.txt"));
        touch(H("Work/1/2/3/4/5/6/seven.txt"));
        touch(H("Work/.hidden/secret.txt"));
        touch(H("Inbox/only-in-inbox.txt"));
        touch(H("Downloads/sub/rel.txt"));
        const QStringList approved{"~/Work"};
        const QStringList inboxes{"~/Inbox"};
        approve({"~/Work", "~/Inbox"});
        auto find = [&](const QString &name) { return FileRevealer::resolveURL(name, approved, inboxes).value_or(QString()); };
        // Downloads wins when an approved folder holds the same name, although it is in neither
        // list passed in.
        QCOMPARE(find("both.pdf"), H("Downloads/both.pdf"));
        QCOMPARE(find("six.txt"), H("Work/1/2/3/4/5/six.txt"));
        // The search has a depth limit: six.txt is the sixth name below Work (1/2/3/4/5/six.txt)
        // and is found, while seven.txt is the seventh and is not.
        QCOMPARE(find("seven.txt"), QString());
        QCOMPARE(find("secret.txt"), QString());
        QCOMPARE(find("only-in-inbox.txt"), H("Inbox/only-in-inbox.txt"));
        QCOMPARE(find("sub/rel.txt"), H("Downloads/sub/rel.txt"));
        QCOMPARE(find("a/both.pdf"), QString()); // the search compares whole names only
        QCOMPARE(find("5"), H("Work/1/2/3/4/5")); // folders match too
        QCOMPARE(find("../Work/a/both.pdf"), QString());
    }

    void lookupSkipsWhatDiscoveryHides()
    {
        touch(H("Work/node_modules/pkg/index.js"));
        UserDefaults::standard().setValue(AccessSettings::kBroadAccess, true);
        QCOMPARE(FileRevealer::findFile("index.js", H("Work")), std::nullopt);
        UserDefaults::standard().setValue(AccessSettings::kBroadAccess, false);
        // The same file is found once broad access is off, so skipping node_modules depends on
        // that setting.
        QCOMPARE(FileRevealer::findFile("index.js", H("Work")), std::optional<QString>(H("Work/node_modules/pkg/index.js")));
    }

    void lookupBudget()
    {
        touch(H("Work/deep/er/target.txt"));
        JumpingClock clock;
        FileRevealer::setClockForTesting(&clock);
        // The file exists, but the clock's jumps use up the search time before it is reached, and
        // a search cut short returns nothing.
        QCOMPARE(FileRevealer::findFile("target.txt", H("Work")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestRevealer)
#include "tst_revealer.moc"
