// The first-run flow driven through its view model in a temp home: the step
// order and its guards, the permissions probe on a worker, the access tests
// whose late results are dropped, the access checkpoint across a restart, and
// what completion leaves in the user defaults (read back from the file). Every
// step is also shown offscreen, any QML warning failing the test.

#include "../files/FilesFixture.h"
#include "support/LogCapture.h"
#include "OnboardingViews.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/BookmarkManager.h"
#include "files/OnboardingAccessCheckpoint.h"
#include "files/OnboardingSetup.h"
#include "store/SettingsManager.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/onboarding/FolderAccess.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_OnboardingPlugin)

using namespace quimo;
using namespace quimo::onboarding;
using quimo::test::g_warnings;
using quimo::test::itemsNamed;
using quimo::test::TempHome;

namespace {

// Walks the flow forward to a step with plain answers; the probe after the
// shortcut step decides by the flow's own `otherChecksPass`.
void walk(OnboardingFlow &flow, const QString &step, const QStringList &inboxes = {QStringLiteral("~/Downloads")})
{
    const QStringList order = OnboardingFlow::steps();
    while (flow.currentStep() != step && order.indexOf(flow.currentStep()) < order.indexOf(step)) {
        const QString at = flow.currentStep();
        if (at == QLatin1String("profile"))
            flow.submitProfile(QStringLiteral("Ada"), QStringLiteral("Invoices by client"));
        else if (at == QLatin1String("contentAccess"))
            flow.chooseContentAccess(true);
        else if (at == QLatin1String("firstProject"))
            flow.chooseFolderAccess(false, {QStringLiteral("~/Documents")});
        else if (at == QLatin1String("inboxes"))
            flow.confirmInboxes(inboxes);
        else if (at == QLatin1String("stash"))
            flow.chooseStash(7);
        else {
            flow.advance(at);
            QTRY_VERIFY(!flow.checkingPermissions());
        }
        QVERIFY2(flow.currentStep() != at, qPrintable(at));
    }
}

// A flow over real settings in the temp home, its other checks in order.
struct Bed {
    SettingsManager settings{UserDefaults::standard()};
    OnboardingFlow flow;
    Bed()
    {
        flow.setSettingsObject(&settings);
        flow.setOtherChecksPass(true);
        flow.setInputDeviceCheck([this] { return inputDevice; });
    }
    bool inputDevice = true;
    void walkTo(const QString &step, const QStringList &inboxes = {QStringLiteral("~/Downloads")})
    {
        walk(flow, step, inboxes);
    }
};

QJsonValue storedJson(const QString &key)
{
    UserDefaults fresh(QDir::homePath() + QStringLiteral("/.config/Quimo/defaults.json"));
    const QVariant v = fresh.value(key);
    return QJsonValue::fromVariant(v);
}

} // namespace

class TestOnboardingFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::g_previous = qInstallMessageHandler(test::recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(test::g_previous); }
    void init() { g_warnings.clear(); }

    // Two quick clicks advance once, with the stale call logged; back returns
    // the entered values; the first visit of a step offers no earlier choice.
    void navigation()
    {
        TempHome home;
        test::LogCapture log;
        Bed bed;
        bed.flow.advance(QStringLiteral("welcome"));
        bed.flow.submitProfile(QStringLiteral("Ada"), QStringLiteral("About"));
        bed.flow.submitProfile(QStringLiteral("Bob"), QStringLiteral("Other"));
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("contentAccess"));
        QVERIFY(log.contains(QStringLiteral("stale advance(from: 2d Profile) ignored (current: Content Access)")));
        QVERIFY(!bed.flow.fileContentAccessEnabled().isValid());
        bed.flow.back(QStringLiteral("contentAccess"));
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("profile"));
        QVERIFY(!bed.flow.advancingForward());
        // The stale report changed nothing.
        QCOMPARE(bed.flow.userName(), QStringLiteral("Ada"));
        QCOMPARE(bed.flow.aboutText(), QStringLiteral("About"));
        bed.flow.back(QStringLiteral("contentAccess"));
        QVERIFY(log.contains(QStringLiteral("stale back(from: Content Access) ignored (current: 2d Profile)")));
        bed.flow.back(QStringLiteral("profile"));
        bed.flow.back(QStringLiteral("welcome"));
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("welcome"));
        // The content-access choice is written when the step is left.
        bed.walkTo(QStringLiteral("firstProject"));
        QVERIFY(bed.settings.fileContentAccessEnabled());
        QCOMPARE(bed.flow.fileContentAccessEnabled(), QVariant(true));
        QVERIFY(!bed.flow.accessChoiceMade());
    }

    void permissionsProbe_data()
    {
        QTest::addColumn<QStringList>("inboxes");
        QTest::addColumn<bool>("otherChecksPass");
        QTest::addColumn<bool>("inputDevice");
        QTest::addColumn<QString>("next");
        const QStringList downloads{QStringLiteral("~/Downloads")};
        QTest::newRow("no inbox") << QStringList() << true << true << "permissions";
        QTest::newRow("readable, all else in order") << downloads << true << true << "done";
        QTest::newRow("readable, integration missing") << downloads << false << true << "permissions";
        QTest::newRow("readable, no microphone") << downloads << true << false << "permissions";
        QTest::newRow("an inbox gone") << QStringList{QStringLiteral("~/Downloads"), QStringLiteral("~/Gone")} << true
                                       << true << "permissions";
    }
    // Continuing from the shortcut step tests the inboxes on a worker and
    // jumps to the last check or straight to the end; back from there returns
    // to the shortcut step.
    void permissionsProbe()
    {
        QFETCH(QStringList, inboxes);
        QFETCH(bool, otherChecksPass);
        QFETCH(bool, inputDevice);
        QFETCH(QString, next);
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        Bed bed;
        bed.inputDevice = inputDevice;
        bed.walkTo(QStringLiteral("hotkey"), inboxes);
        bed.flow.setOtherChecksPass(otherChecksPass);
        bed.flow.advance(QStringLiteral("hotkey"));
        bed.flow.advance(QStringLiteral("hotkey")); // a second click while it runs
        QVERIFY(bed.flow.checkingPermissions());
        QTRY_COMPARE(bed.flow.currentStep(), next);
        QVERIFY(!bed.flow.checkingPermissions());
        bed.flow.back(next);
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("hotkey"));
    }

    // Back while the probe runs cancels it: no jump happens later. A probe
    // that outlasts the deadline shows the last check.
    void probeCancelledAndDeadline()
    {
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        Bed bed;
        bed.walkTo(QStringLiteral("hotkey"));
        bed.flow.setOtherChecksPass(true);
        bed.flow.advance(QStringLiteral("hotkey"));
        bed.flow.back(QStringLiteral("hotkey"));
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("stash"));
        QTest::qWait(100);
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("stash"));

        bed.flow.chooseStash(7);
        bed.flow.setProbeDeadlineMs(0);
        bed.flow.advance(QStringLiteral("hotkey"));
        QTRY_COMPARE(bed.flow.currentStep(), QStringLiteral("permissions"));
        QTest::qWait(100);
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("permissions"));
    }

    void folderAccess_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("expected");
        QTest::newRow("readable folder") << "folder" << "granted";
        QTest::newRow("no such folder") << "" << "missing";
        QTest::newRow("a file, not a folder") << "file" << "missing";
        QTest::newRow("a link to a folder") << "link" << "missing";
        QTest::newRow("a folder the user cannot read") << "unreadable" << "denied";
    }
    void folderAccess()
    {
        QFETCH(QString, make);
        QFETCH(QString, expected);
        TempHome home;
        const QString path = home.home() + QStringLiteral("/place");
        if (make == QLatin1String("folder") || make == QLatin1String("unreadable"))
            test::mkdirs(path);
        if (make == QLatin1String("file"))
            home.writeFile(QStringLiteral("home/place"), "x");
        if (make == QLatin1String("link")) {
            test::mkdirs(home.home() + QStringLiteral("/real"));
            QVERIFY(QFile::link(home.home() + QStringLiteral("/real"), path));
        }
        if (make == QLatin1String("unreadable")) {
            if (::geteuid() == 0)
                QSKIP("root reads every folder");
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        }
        QCOMPARE(accessName(checkAccess(QStringLiteral("~/place"))), expected);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The inbox step's access results arrive from a worker; those of a
    // selection the user has changed meanwhile are dropped.
    void lateAccessResultsDropped()
    {
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Desktop"));
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        Bed bed;
        bed.flow.selectInboxes({QStringLiteral("~/Desktop")});
        bed.flow.selectInboxes({QStringLiteral("~/Downloads"), QStringLiteral("~/Gone")});
        QTRY_COMPARE(bed.flow.folderAccess().size(), 2);
        QTest::qWait(50);
        const QVariantMap expected{{QStringLiteral("~/Downloads"), QStringLiteral("granted")},
                                   {QStringLiteral("~/Gone"), QStringLiteral("missing")}};
        QCOMPARE(bed.flow.folderAccess(), expected);
        QCOMPARE(bed.flow.inboxDraft().toStringList(), expected.keys());
    }

    // An inbox no approved folder covers is approved on continuing (its
    // reference stored); one inside an approved folder is not added again.
    void inboxApproval()
    {
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Documents/Scans"));
        test::mkdirs(home.home() + QStringLiteral("/Desktop"));
        Bed bed;
        bed.walkTo(QStringLiteral("inboxes"));
        bed.flow.confirmInboxes({QStringLiteral("~/Documents/Scans"), QStringLiteral("~/Desktop")});
        QCOMPARE(bed.flow.approvedFolderPaths(), (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Desktop")}));
        QVERIFY(BookmarkManager::resolveBookmark(QStringLiteral("~/Desktop")).has_value());
        QVERIFY(ApprovedPath::anchor(QStringLiteral("~/Desktop"), UserDefaults::standard()).has_value());
    }

    // Completion writes the setup under the stored names and forms, once;
    // read back from the file as the next start of the program reads it.
    void completionWritesOnce()
    {
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        test::mkdirs(home.home() + QStringLiteral("/Documents"));
        Bed bed;
        QSignalSpy completed(&bed.settings, &SettingsManager::onboardingCompleteChanged);
        bed.walkTo(QStringLiteral("done"), {home.home() + QStringLiteral("/Downloads")});
        bed.flow.advance(QStringLiteral("done"));
        QCOMPARE(completed.count(), 1);
        bed.settings.setUserName(QStringLiteral("Changed later"));
        bed.flow.complete();
        QCOMPARE(bed.settings.userName(), QStringLiteral("Changed later"));
        QCOMPARE(completed.count(), 1);

        QCOMPARE(storedJson(QStringLiteral("onboardingComplete")), QJsonValue(true));
        QCOMPARE(storedJson(QStringLiteral("alphaContinuationSeen")), QJsonValue(true));
        QCOMPARE(storedJson(QStringLiteral("firstChatGuide.pending.v1")), QJsonValue(true));
        QCOMPARE(storedJson(QStringLiteral("quimo.arrival.waitKeepListening")), QJsonValue(true));
        QCOMPARE(storedJson(QStringLiteral("quimo.arrival.mode")), QJsonValue(QStringLiteral("wait")));
        QCOMPARE(storedJson(QStringLiteral("didSeedDefaultApprovedFolders")), QJsonValue(true));
        QCOMPARE(storedJson(QStringLiteral("stashLifeDays")), QJsonValue(7));
        QCOMPARE(storedJson(QStringLiteral("fileContentAccessEnabled")), QJsonValue(true));
        UserDefaults fresh(home.home() + QStringLiteral("/.config/Quimo/defaults.json"));
        SettingsManager reread(fresh);
        QCOMPARE(reread.userName(), QStringLiteral("Changed later"));
        QCOMPARE(reread.aboutText(), QStringLiteral("Invoices by client"));
        // The absolute path of an inbox in the home is kept with "~".
        QCOMPARE(reread.inboxPaths(), QStringList{QStringLiteral("~/Downloads")});
        QCOMPARE(reread.approvedFolders(), (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")}));
        QVERIFY(!fresh.contains(OnboardingAccessCheckpoint::kDefaultsKey));
        // The seeded Downloads folder has its reference.
        QVERIFY(fresh.contains(BookmarkManager::hashedKey(home.home() + QStringLiteral("/Downloads"))));
    }

    // Downloads is seeded on the first completion with these defaults only;
    // an empty name leaves the stored one.
    void secondFirstRun()
    {
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        UserDefaults::standard().setValue(QStringLiteral("userName"), QStringLiteral("Kept"));
        UserDefaults::standard().setValue(OnboardingCompletion::kSeededDownloadsKey, true);
        UserDefaults::standard().setValue(OnboardingCompletion::kWaitKeepListeningKey, false);
        SettingsManager settings(UserDefaults::standard());
        OnboardingSetup setup;
        setup.approvedFolderPaths = {QStringLiteral("~/Documents/Taxes"), QStringLiteral("~/Documents")};
        OnboardingCompletion(settings, UserDefaults::standard()).complete(setup);
        QCOMPARE(settings.userName(), QStringLiteral("Kept"));
        QCOMPARE(settings.approvedFolders(), QStringList{QStringLiteral("~/Documents")});
        QCOMPARE(settings.stashLifeDays(), 30);
        QCOMPARE(UserDefaults::standard().value(OnboardingCompletion::kWaitKeepListeningKey), QVariant(false));
    }

    void dedupeTreeWise_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("kept");
        const QString h = QDir::homePath();
        QTest::newRow("inside and duplicate spellings")
            << QStringList{QStringLiteral("~/Documents/Work"), QStringLiteral("$HOME/Documents"),
                           QStringLiteral("~/Downloads/"), QStringLiteral("~/Downloads")}
            << QStringList{QStringLiteral("$HOME/Documents"), QStringLiteral("~/Downloads/")};
        QTest::newRow("a prefix that is not a parent")
            << QStringList{QStringLiteral("~/Doc"), QStringLiteral("~/Documents")}
            << QStringList{QStringLiteral("~/Doc"), QStringLiteral("~/Documents")};
        QTest::newRow("the root covers everything")
            << QStringList{QStringLiteral("/srv/a"), QStringLiteral("/")} << QStringList{QStringLiteral("/")};
    }
    void dedupeTreeWise()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, kept);
        TempHome home;
        for (QString &p : input)
            p.replace(QStringLiteral("$HOME"), QDir::homePath());
        for (QString &p : kept)
            p.replace(QStringLiteral("$HOME"), QDir::homePath());
        QCOMPARE(OnboardingCompletion::dedupeApprovedTreeWise(input), kept);
    }

    void tildeHome_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home itself") << "" << "~";
        QTest::newRow("inside") << "/Downloads" << "~/Downloads";
        QTest::newRow("a sibling sharing the prefix") << "2/Downloads" << "";
    }
    void tildeHome()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        TempHome home;
        const QString path = home.home() + relative;
        QCOMPARE(OnboardingCompletion::tildeHome(path), expected.isEmpty() ? path : expected);
    }

    // Quitting while away setting up access: the next flow opens on the
    // folder step with the earlier answers; back leads to content access.
    void checkpointResume()
    {
        TempHome home;
        {
            Bed bed;
            bed.walkTo(QStringLiteral("firstProject"));
            bed.flow.saveCheckpoint({QStringLiteral("~/Projects")});
            QVERIFY(bed.flow.resumeAccessSettings());
        }
        Bed next;
        next.flow.hydrateResume();
        QCOMPARE(next.flow.currentStep(), QStringLiteral("firstProject"));
        QCOMPARE(next.flow.userName(), QStringLiteral("Ada"));
        QCOMPARE(next.flow.approvedFolderPaths(), QStringList{QStringLiteral("~/Projects")});
        QVERIFY(next.flow.resumeAccessSettings());
        QVERIFY(!next.flow.accessChoiceMade());
        next.flow.back(QStringLiteral("firstProject"));
        QCOMPARE(next.flow.currentStep(), QStringLiteral("contentAccess"));
        next.flow.chooseContentAccess(false);
        next.flow.chooseFolderAccess(false, {QStringLiteral("~/Projects")});
        QVERIFY(!UserDefaults::standard().contains(OnboardingAccessCheckpoint::kDefaultsKey));
    }

    // Preview: nothing written, completion reported every time.
    void previewWritesNothing()
    {
        TempHome home;
        Bed bed;
        bed.flow.setPreviewMode(true);
        QSignalSpy previewDone(&bed.flow, &OnboardingFlow::previewCompleted);
        bed.walkTo(QStringLiteral("done"));
        bed.flow.complete();
        bed.flow.complete();
        QCOMPARE(previewDone.count(), 2);
        QVERIFY(!bed.settings.fileContentAccessEnabled());
        QVERIFY(!bed.settings.onboardingComplete());
        QVERIFY(!UserDefaults::standard().contains(OnboardingCompletion::kArrivalModeKey));
    }

    void stepsShowCleanly_data()
    {
        QTest::addColumn<QString>("step");
        for (const QString &s : OnboardingFlow::steps())
            QTest::newRow(qPrintable(s)) << s;
    }
    // Every step in the shell offscreen: no warning, its screen shown, and a
    // picture of it kept for looking at (QUIMO_SHOTS names a folder).
    void stepsShowCleanly()
    {
        QFETCH(QString, step);
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        test::mkdirs(home.home() + QStringLiteral("/Desktop"));
        SettingsManager settings(UserDefaults::standard());
        auto shown = test::showShell(QStringLiteral("OnboardingShell.qml"), settings);
        QQuickView &view = *shown;
        QVERIFY(view.status() == QQuickView::Ready);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *flow = view.rootObject()->property("flow").value<OnboardingFlow *>();
        QVERIFY(flow);
        flow->setInputDeviceCheck([] { return true; });
        flow->setOtherChecksPass(step == QLatin1String("done"));
        walk(*flow, step,
             step == QLatin1String("done") ? QStringList{QStringLiteral("~/Downloads")}
                                           : QStringList{QStringLiteral("~/Downloads"), QStringLiteral("~/Missing")});
        QCOMPARE(flow->currentStep(), step);
        const QString name = step == QLatin1String("firstProject") ? QStringLiteral("folderAccessStep")
                           : step == QLatin1String("inboxes")      ? QStringLiteral("inboxStep")
                                                                   : step + QStringLiteral("Step");
        QTRY_VERIFY(!itemsNamed(&view, name).isEmpty());
        test::keepShot(view, step);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestOnboardingFlow)
#include "tst_onboardingflow.moc"
