// The first-run flow driven through its view model in a temp home: the step
// order and its guards, the permissions probe on a worker, the access tests
// whose late results are dropped, the access checkpoint across a restart, and
// what completion leaves in the user defaults (read back from the file). Every
// step is also shown offscreen, any QML warning failing the test.

#include "../files/FilesFixture.h"
#include "support/LogCapture.h"
#include "OnboardingViews.h"
#include "support/QuickItems.h"
#include "support/ScopedMounts.h"
#include "support/TempHome.h"

#include "core/AppPaths.h"
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/BookmarkManager.h"
#include "files/OnboardingAccessCheckpoint.h"
#include "files/OnboardingSetup.h"
#include "platform/Volumes.h"
#include "store/SettingsManager.h"
#include "voice/HotkeyManager.h"
#include "ui/design/AccessExclusions.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/banner/BannerModel.h"
#include "ui/onboarding/ExampleRename.h"
#include "ui/onboarding/FolderAccess.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::onboarding;
using quimo::test::g_warnings;
using quimo::test::itemsNamed;
using quimo::test::shownText;
using quimo::test::TempHome;
using quimo::test::clickNamed;
using quimo::test::walk;
using quimo::test::ShownFlow;
using quimo::test::Shell;
using quimo::test::showFlow;

namespace {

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
        // The count of steps does not change when the last check shows: it
        // stands in the place of the end.
        QCOMPARE(bed.flow.progressTotal(), 8);
        QCOMPARE(bed.flow.progressPosition(next), 8);
        QCOMPARE(bed.flow.progressPosition(QStringLiteral("hotkey")), 7);
        bed.flow.back(next);
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("hotkey"));
        QCOMPARE(bed.flow.progressTotal(), 8);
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
        // The probe's worker holds until the test lets it go, so the late
        // result comes when the test wants it, whatever the machine's load.
        QSemaphore release;
        bed.flow.setInputDeviceCheck([&release] {
            release.acquire();
            return true;
        });
        // A probe's result has been handed over once its watcher is gone.
        const auto probeDone = [&bed] { return bed.flow.findChildren<QFutureWatcherBase *>().isEmpty(); };
        bed.flow.advance(QStringLiteral("hotkey"));
        bed.flow.back(QStringLiteral("hotkey"));
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("stash"));
        release.release();
        QTRY_VERIFY(probeDone());
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("stash"));

        bed.flow.chooseStash(7);
        bed.flow.setProbeDeadlineMs(0);
        bed.flow.advance(QStringLiteral("hotkey"));
        QTRY_COMPARE(bed.flow.currentStep(), QStringLiteral("permissions"));
        release.release(); // the probe would have found everything in order
        QTRY_VERIFY(probeDone());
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

    // Files never leave their disk: an inbox on another disk than the
    // approved folders is said to be sortable only into folders on its own,
    // one on the same disk is not; the note follows a change of the list.
    void inboxOnAnotherDiskIsNoted()
    {
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Documents"));
        test::mkdirs(home.home() + QStringLiteral("/Desktop"));
        if (!test::enterOwnMountNamespace())
            QSKIP("this test may not mount a file system here");
        test::ScopedMounts mounts;
        QVERIFY(mounts.tmpfs(home.home() + QStringLiteral("/Downloads")));
        Bed bed;
        bed.walkTo(QStringLiteral("firstProject"));
        QVERIFY(!bed.flow.approveFolder(QStringLiteral("~/Documents")).isEmpty());
        bed.walkTo(QStringLiteral("inboxes"), {QStringLiteral("~/Desktop"), QStringLiteral("~/Downloads")});
        bed.flow.selectInboxes({QStringLiteral("~/Desktop"), QStringLiteral("~/Downloads")});
        QTRY_COMPARE(bed.flow.diskNotes(), (QVariantMap{{QStringLiteral("~/Downloads"), kSameDiskNote}}));
        QVERIFY(kSameDiskNote.contains(QLatin1String("files in this inbox can be sorted only into folders on the same disk")));
        bed.flow.selectInboxes({QStringLiteral("~/Desktop")});
        QTRY_VERIFY(bed.flow.diskNotes().isEmpty());
    }

    // A refused pick's notice stays only until the person does something
    // that answers it: another pick, a removal, a change of the inboxes or
    // another step.
    void refusedPickNoticeEnds_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("an accepted pick") << "pick";
        QTest::newRow("a removal") << "remove";
        QTest::newRow("another step") << "step";
        QTest::newRow("another inbox list") << "inboxes";
    }
    void refusedPickNoticeEnds()
    {
        QFETCH(QString, then);
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Documents"));
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        Bed bed;
        bed.walkTo(QStringLiteral("firstProject"));
        QVERIFY(bed.flow.approveFolder(QStringLiteral("/etc")).isEmpty());
        QVERIFY(!bed.flow.selectionError().isEmpty());
        if (then == QLatin1String("pick"))
            QVERIFY(!bed.flow.approveFolder(QStringLiteral("~/Documents")).isEmpty());
        else if (then == QLatin1String("remove"))
            bed.flow.removeApprovedFolder(QStringLiteral("~/Documents"));
        else if (then == QLatin1String("inboxes"))
            bed.flow.selectInboxes({QStringLiteral("~/Downloads")});
        else
            bed.walkTo(QStringLiteral("inboxes"));
        QCOMPARE(bed.flow.selectionError(), QString());
    }

    // The inboxes proposed are the desktop and download folders as the
    // user folders name them, and only those that exist.
    void defaultInboxesExist_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("userDirs"); // the user-dirs.dirs file, if any
        QTest::addColumn<QStringList>("proposed");
        QTest::newRow("both") << QStringList{"Desktop", "Downloads"} << QString() << QStringList{"~/Desktop", "~/Downloads"};
        QTest::newRow("no desktop") << QStringList{"Downloads"} << QString() << QStringList{"~/Downloads"};
        QTest::newRow("neither") << QStringList{} << QString() << QStringList{};
        QTest::newRow("named by the user folders")
            << QStringList{"Bureau", "Téléchargements"}
            << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
            << QStringList{"~/Bureau", "~/Téléchargements"};
        QTest::newRow("desktop folder set to the home itself")
            << QStringList{"Downloads"} << "XDG_DESKTOP_DIR=\"$HOME/\"\n" << QStringList{"~/Downloads"};
    }
    void defaultInboxesExist()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, userDirs);
        TempHome home;
        for (const QString &folder : folders)
            test::mkdirs(home.home() + u'/' + folder);
        if (!userDirs.isEmpty())
            home.writeFile(QStringLiteral(".config/user-dirs.dirs"), userDirs.toUtf8());
        Bed bed;
        QTEST(bed.flow.defaultInboxes(), "proposed");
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
        // Every test started has answered, the dropped one included.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY(bed.flow.findChildren<QFutureWatcherBase *>().isEmpty());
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
        // Past the access step the trip is over; what is kept is the place.
        const auto kept = OnboardingAccessCheckpoint::load(UserDefaults::standard(), false);
        QVERIFY(kept && kept->progress);
        QCOMPARE(kept->progress->step, QStringLiteral("inboxes"));
        QVERIFY(!kept->progress->resumeSettings);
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

    // The shortcut step takes a new shortcut with the settings' own recorder,
    // pressed in the real view: it is written and handed to the hotkey at
    // once; Escape and preview write nothing.
    // The profile step: Continue waits for a name (blanks are not one), hands
    // over both texts trimmed, and the example description typed behind the
    // empty field never becomes part of them.
    void profileStepNeedsAName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("continues");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("blanks") << "  \n " << false;
        QTest::newRow("a name") << "  Ada " << true;
    }
    void profileStepNeedsAName()
    {
        QFETCH(QString, typed);
        QFETCH(bool, continues);
        ShownFlow run;
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        walk(*flow, QStringLiteral("profile"));
        QQuickItem *step = nullptr;
        QTRY_VERIFY((step = itemsNamed(&view, QStringLiteral("profileStep")).value(0)));
        // The example types itself out behind the empty description.
        QTRY_VERIFY(step->property("ghostText").toString().size() > 3);
        QVERIFY(!step->property("typingComplete").toBool());
        step->setProperty("name", typed);
        QCOMPARE(step->property("forwardEnabled").toBool(), continues);
        QTRY_VERIFY(test::stepSettled(view));
        QVERIFY(clickNamed(view, QStringLiteral("forwardButton")));
        // The click is taken in at once; what it queued has run.
        QCoreApplication::processEvents();
        QCOMPARE(flow->currentStep(), continues ? QStringLiteral("contentAccess") : QStringLiteral("profile"));
        if (continues) {
            QCOMPARE(flow->userName(), QStringLiteral("Ada"));
            QCOMPARE(flow->aboutText(), QString()); // the example is only a hint
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The profile step typed through with the keyboard: the name field has
    // the focus, takes no more than the first-name limit of Settings, and
    // Return moves to the description, behind which the example shows as its
    // placeholder; Return never leaves the step.
    void profileByKeyboard()
    {
        ShownFlow run;
        QVERIFY(run.showAt(QStringLiteral("profile"), QStringLiteral("profileStep")));
        QQuickView &view = *run.shell.view;
        QQuickItem *step = itemsNamed(&view, QStringLiteral("profileStep")).value(0);
        QTRY_VERIFY(view.activeFocusItem() && view.activeFocusItem()->inherits("QQuickTextField"));
        const auto type = [&view](const QString &text) {
            for (const QChar c : text)
                QTest::keyClick(&view, c.toLatin1());
        };
        type(QStringLiteral("Ada Lovelace, Countess of Lovelace and more"));
        QCOMPARE(step->property("name").toString(), QStringLiteral("Ada Lovelace, Countess of Love")); // 30
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(run.shell.flow->currentStep(), QStringLiteral("profile"));
        QQuickItem *editor = view.activeFocusItem();
        QVERIFY(editor && editor->inherits("QQuickTextArea"));
        // Focus on the description shows the whole example at once.
        QVERIFY(step->property("typingComplete").toBool());
        QQuickItem *prompt = itemsNamed(&view, QStringLiteral("inputPrompt")).value(0);
        QVERIFY(prompt);
        QCOMPARE(prompt->property("text").toString(), step->property("exampleBlurb").toString());
        // At the smallest window it wraps inside the field, never cut mid-word.
        view.resize(700, 520);
        QTRY_VERIFY(prompt->property("contentWidth").toReal() <= prompt->width());
        QVERIFY(prompt->property("wrapMode").toInt() != 0); // wraps, never one line
        QVERIFY(!prompt->property("truncated").toBool());
        QTRY_VERIFY(prompt->y() + prompt->height() <= editor->height());
        QVERIFY(prompt->width() <= editor->width());
        test::keepShot(view, QStringLiteral("profile-example-smallest"));
        type(QStringLiteral("Invoices"));
        QVERIFY(!prompt->isVisible());
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(step->property("about").toString(), QStringLiteral("Invoices\n"));
        QCOMPARE(run.shell.flow->currentStep(), QStringLiteral("profile"));
        QVERIFY(clickNamed(view, QStringLiteral("forwardButton")));
        QCOMPARE(run.shell.flow->userName(), QStringLiteral("Ada Lovelace, Countess of Love"));
        QCOMPARE(run.shell.flow->aboutText(), QStringLiteral("Invoices"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The whole-computer texts of the folder step stack by the heights they
    // wrap to, at the smallest window and wider: none is drawn over another.
    void folderStepTextsStack_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << QSize(700, 520);
        QTest::newRow("medium") << QSize(900, 600);
        QTest::newRow("wide") << QSize(1600, 900);
    }
    void folderStepTextsStack()
    {
        QFETCH(QSize, size);
        ShownFlow run;
        QVERIFY(run.showAt(QStringLiteral("firstProject"), QStringLiteral("folderAccessStep")));
        QQuickView &view = *run.shell.view;
        view.resize(size);
        const auto scene = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        QQuickItem *guide = itemsNamed(&view, QStringLiteral("everythingGuide")).value(0);
        QQuickItem *drives = itemsNamed(&view, QStringLiteral("connectedDrives")).value(0);
        QVERIFY(guide && drives);
        QTRY_COMPARE(view.width(), size.width());
        // Each text as tall as its lines, and the next one below it.
        QTRY_VERIFY2(guide->height() >= guide->property("contentHeight").toReal() && scene(guide).bottom() <= scene(drives).top(),
                     qPrintable(QStringLiteral("guide %1 high for %2 of lines, ends at %3; drives begin at %4")
                                    .arg(guide->height())
                                    .arg(guide->property("contentHeight").toReal())
                                    .arg(scene(guide).bottom())
                                    .arg(scene(drives).top())));
        QVERIFY(drives->height() >= drives->property("contentHeight").toReal());
        test::keepShot(view, QStringLiteral("folders-everything-%1").arg(size.width()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The folder step opens on the whole computer; with specific folders its
    // list shows three rows and scrolls the rest, clear of the footer.
    void folderStepDefaultAndScrolling()
    {
        ShownFlow run;
        QVERIFY(run.showAt(QStringLiteral("firstProject"), QStringLiteral("folderAccessStep")));
        QQuickView &view = *run.shell.view;
        QQuickItem *step = itemsNamed(&view, QStringLiteral("folderAccessStep")).value(0);
        QCOMPARE(step->property("mode").toString(), QStringLiteral("everything"));
        QVERIFY(step->property("forwardEnabled").toBool());
        // "Specific folders", the left half of the choice.
        QQuickItem *choice = itemsNamed(&view, QStringLiteral("accessMode")).value(0);
        QVERIFY(choice);
        QTest::mouseClick(&view, Qt::LeftButton, {}, choice->mapToScene(QPointF(choice->width() / 4, choice->height() / 2)).toPoint());
        QCOMPARE(step->property("mode").toString(), QStringLiteral("folders"));
        for (int i = 0; i < 9; ++i) {
            const QString folder = QStringLiteral("~/Work %1").arg(i);
            test::mkdirs(run.home.home() + folder.mid(1));
            QVERIFY(!run.shell.flow->approveFolder(folder).isEmpty());
        }
        QQuickItem *scroll = nullptr;
        QTRY_VERIFY((scroll = itemsNamed(&view, QStringLiteral("approvedFoldersScroll")).value(0)));
        QTRY_COMPARE(scroll->height(), 3 * 48.0 + 2 * 6);
        QVERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        QQuickItem *footer = itemsNamed(&view, QStringLiteral("forwardButton")).value(0);
        QVERIFY(scroll->mapToScene(QPointF(0, scroll->height())).y() < footer->mapToScene(QPointF(0, 0)).y());
        test::keepShot(view, QStringLiteral("folders-scrolling"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // "Specific folders" chosen and a folder added, Back and forward again:
    // the step comes back as it was left, not on the whole computer.
    void folderStepKeepsItsChoiceAcrossBack()
    {
        ShownFlow run;
        QVERIFY(run.showAt(QStringLiteral("firstProject"), QStringLiteral("folderAccessStep")));
        QQuickView &view = *run.shell.view;
        QQuickItem *choice = itemsNamed(&view, QStringLiteral("accessMode")).value(0);
        QVERIFY(choice);
        QTest::mouseClick(&view, Qt::LeftButton, {}, choice->mapToScene(QPointF(choice->width() / 4, choice->height() / 2)).toPoint());
        test::mkdirs(run.home.home() + QStringLiteral("/Work"));
        QVERIFY(!run.shell.flow->approveFolder(QStringLiteral("~/Work")).isEmpty());
        QVERIFY(test::clickNamed(view, QStringLiteral("backButton")));
        // Back on the content step; forward again by its choice.
        QTRY_VERIFY(itemsNamed(&view, QStringLiteral("folderAccessStep")).isEmpty());
        QTRY_VERIFY(test::stepSettled(view));
        QVERIFY(test::clickNamed(view, QStringLiteral("readContents")));
        QQuickItem *step = nullptr;
        QTRY_VERIFY((step = itemsNamed(&view, QStringLiteral("folderAccessStep")).value(0)));
        QTRY_VERIFY(test::stepSettled(view));
        QCOMPARE(step->property("mode").toString(), QStringLiteral("folders"));
        QCOMPARE(run.shell.flow->approvedFolderPaths(), QStringList{QStringLiteral("~/Work")});
        // Its last folder removed, the choice stays the person's.
        run.shell.flow->removeApprovedFolder(QStringLiteral("~/Work"));
        QCOMPARE(step->property("mode").toString(), QStringLiteral("folders"));
        QVERIFY(!step->property("forwardEnabled").toBool());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The shortcut step's recorder, typed into the real view: the held keys
    // show live, the shortcut is taken when its key comes up (with the
    // modifiers held when it went down), each event is logged, and the
    // registration is left to the start-up. A preview keeps it to itself.
    // Keys: "vX" down, "^X" up, "X" down and up.
    void hotkeyStepRecords_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("heldShown"); // the chip while the last key is down
        QTest::addColumn<QString>("shortcut");  // empty: the one before stays
        QTest::addColumn<QString>("logged");
        QTest::newRow("taken on key-up") << false << "vCtrl vAlt vJ ^J ^Alt ^Ctrl" << "Ctrl+Alt+J" << "Ctrl+Alt+J"
                                         << "HotkeyRec COMMIT (saved) keyCode=38 mods=0xc0000";
        QTest::newRow("modifier let go first") << false << "vCtrl vJ ^Ctrl ^J" << "Ctrl+J" << "Ctrl+J"
                                               << "HotkeyRec COMMIT (saved)";
        QTest::newRow("a key alone keeps recording") << false << "J vCtrl vF5 ^F5 ^Ctrl" << "Ctrl+F5" << "Ctrl+F5"
                                                     << "HotkeyRec: no modifiers \u2014 waiting";
        QTest::newRow("escape writes nothing") << false << "vCtrl Escape ^Ctrl" << "" << ""
                                               << "HotkeyRec: Esc \u2014 cancel";
        QTest::newRow("preview keeps it to itself") << true << "vCtrl vJ ^J ^Ctrl" << "Ctrl+J" << ""
                                                    << "HotkeyRec COMMIT (preview-local) keyCode=38 mods=0x40000";
    }
    void hotkeyStepRecords()
    {
        QFETCH(bool, preview);
        QFETCH(QString, keys);
        QFETCH(QString, heldShown);
        QFETCH(QString, shortcut);
        QFETCH(QString, logged);
        ShownFlow run;
        test::LogCapture log;
        int calls = 0;
        run.settings.onHotkeyChanged = [&] { ++calls; };
        const auto stored = [&run] { return std::pair(run.settings.hotkeyModifiers(), run.settings.hotkeyKeyCode()); };
        const auto before = stored();
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        flow->setPreviewMode(preview);
        walk(*flow, QStringLiteral("hotkey"));
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("hotkeyStep")).isEmpty());
        QTRY_VERIFY(test::stepSettled(view));
        QVERIFY(clickNamed(view, QStringLiteral("shortcutChip")));
        QTRY_VERIFY(flow->hotkey()->recording());
        QVERIFY(log.contains(QStringLiteral("HotkeyRec: starting (3 monitors)")));
        QQuickItem *chipText = itemsNamed(&view, QStringLiteral("shortcutText")).value(0);
        QVERIFY(chipText);
        QCOMPARE(chipText->property("text").toString(), QStringLiteral("Press your shortcut\u2026"));
        QVERIFY(!itemsNamed(&view, QStringLiteral("cancelRecording")).isEmpty());
        const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifier>> named{
            {QStringLiteral("Ctrl"), {Qt::Key_Control, Qt::ControlModifier}},
            {QStringLiteral("Alt"), {Qt::Key_Alt, Qt::AltModifier}},
            {QStringLiteral("Escape"), {Qt::Key_Escape, Qt::NoModifier}},
            {QStringLiteral("F5"), {Qt::Key_F5, Qt::NoModifier}},
        };
        Qt::KeyboardModifiers held;
        QString shownWhileDown;
        for (QString press : keys.split(u' ')) {
            const QChar how = press.at(0);
            if (how == u'v' || how == u'^')
                press.remove(0, 1);
            const auto [key, modifier] = named.value(press, {Qt::Key(press.at(0).unicode()), Qt::NoModifier});
            if (how != u'^') {
                held |= modifier;
                QTest::keyPress(&view, key, held);
                if (modifier == Qt::NoModifier && flow->hotkey()->recording())
                    shownWhileDown = chipText->property("text").toString();
            }
            if (how != u'v') {
                held &= ~Qt::KeyboardModifiers(modifier);
                QTest::keyRelease(&view, key, held);
            }
        }
        if (!heldShown.isEmpty())
            QCOMPARE(shownWhileDown, heldShown);
        QVERIFY(!flow->hotkey()->recording());
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        QVERIFY(log.contains(QStringLiteral("HotkeyRec: monitors removed")));
        QCOMPARE(calls, 0); // the start-up registers it
        if (shortcut.isEmpty())
            QVERIFY(stored() == before);
        else
            QCOMPARE(HotkeyManager::shortcutText(run.settings.hotkeyModifiers(), run.settings.hotkeyKeyCode()), shortcut);
        if (preview) {
            // The lesson shows and answers to the preview's own shortcut.
            QCOMPARE(flow->hotkey()->displayString(), QStringLiteral("Ctrl+J"));
            QObject *demo = itemsNamed(&view, QStringLiteral("hotkeyStep")).value(0)->findChild<QObject *>(QStringLiteral("hotkeyDemo"));
            QVERIFY(demo);
            QCOMPARE(demo->property("keyCaps").toStringList(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("J")}));
            QVERIFY(!itemsNamed(&view, QStringLiteral("resetShortcut")).isEmpty());
        }
        test::keepShot(view, preview ? QStringLiteral("hotkey-preview") : QStringLiteral("hotkey-recorded"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void previewShortcutClaimed_data()
    {
        QTest::addColumn<bool>("appRegistered");
        QTest::newRow("before the application registers it") << false;
        QTest::newRow("over the application's registration") << true;
    }
    // While the shortcut step shows, a press of the global shortcut is the
    // lesson's: it moves on to the next example and no question banner
    // opens; once the step is left the shortcut is given back as it was.
    void previewShortcutClaimed()
    {
        QFETCH(bool, appRegistered);
        ShownFlow run;
        HotkeyManager manager;
        int banners = 0;
        if (appRegistered)
            manager.registerHotkey(run.settings.hotkeyModifiers(), run.settings.hotkeyKeyCode(), [&] { ++banners; });
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        run.shell.flow->setHotkeyManager(&manager);
        walk(*run.shell.flow, QStringLiteral("hotkey"));
        QObject *demo = nullptr;
        QTRY_VERIFY((demo = view.contentItem()->findChild<QObject *>(QStringLiteral("hotkeyDemo"))));
        QTRY_COMPARE(manager.claimedForPreview(), !appRegistered);
        QCOMPARE(demo->property("demoIndex").toInt(), 0);
        manager.trigger();
        QCOMPARE(demo->property("demoIndex").toInt(), 1);
        QCOMPARE(banners, 0);
        run.shell.flow->back(QStringLiteral("hotkey"));
        QTRY_VERIFY(itemsNamed(&view, QStringLiteral("hotkeyStep")).isEmpty());
        QVERIFY(!manager.claimedForPreview());
        manager.trigger();
        QCOMPARE(banners, appRegistered ? 1 : 0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The exclusions the folder-access step edits, with the settings' rules:
    // each place once however spelled, relative paths refused, a removal
    // taking the place out, and preview adding only its sample. What is left
    // is what completion stores.
    void exclusionEdits_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("edits"); // "+a|b" adds the chosen folders a and b at once, "-a" removes a
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one place spelled twice") << false << "+H/Private,+H/Private/" << QStringList{"~/Private"};
        QTest::newRow("chosen twice at once") << false << "+H/a|H/a/|H/b" << QStringList{"~/a", "~/b"};
        QTest::newRow("relative refused") << false << "+relative/x|" << QStringList{};
        QTest::newRow("removed") << false << "+H/a|H/b,-H/a" << QStringList{"~/b"};
        QTest::newRow("removing what is not listed") << false << "+H/a,-H/c" << QStringList{"~/a"};
        QTest::newRow("preview adds its sample once") << true << "+,+" << QStringList{"~/Documents/Private"};
        // A link is excluded as the folder it resolves to, one place with it.
        QTest::newRow("a link and its folder") << false << "+H/Docs-link|H/Documents" << QStringList{"~/Documents"};
    }
    void exclusionEdits()
    {
        QFETCH(bool, preview);
        QFETCH(QString, edits);
        QFETCH(QStringList, shown);
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        test::mkdirs(home.home() + QStringLiteral("/Documents"));
        QFile::link(home.home() + QStringLiteral("/Documents"), home.home() + QStringLiteral("/Docs-link"));
        Bed bed;
        bed.flow.setPreviewMode(preview);
        AccessExclusions &exclusions = *bed.flow.exclusions();
        for (QString edit : edits.split(',')) {
            edit.replace(QLatin1String("H/"), home.home() + QLatin1Char('/'));
            if (edit == QLatin1String("+"))
                exclusions.add();
            else if (edit.startsWith('+'))
                exclusions.addPaths(edit.mid(1).split('|'));
            else
                exclusions.remove(edit.mid(1));
        }
        QStringList paths;
        for (const QVariant &row : exclusions.rows())
            paths.append(row.toMap().value(QStringLiteral("path")).toString());
        QCOMPARE(paths, shown);
        if (preview)
            return;
        bed.walkTo(QStringLiteral("done"), {home.home() + QStringLiteral("/Downloads")});
        bed.flow.advance(QStringLiteral("done"));
        QStringList stored;
        for (const FileAccessExclusion &e : bed.settings.accessExclusions())
            stored.append(AppPaths::abbreviateWithTilde(e.path));
        QCOMPARE(stored, shown);
    }

    // A step gone by the keyboard (Continue, Back) hands it to the step that
    // comes: to its forward button, or, on a step that moves on by its own
    // answers, to its first control; from there Tab goes through the step in
    // the order it is drawn, top to bottom, and along a line left to right.
    void keyboardGoesOnWithTheSteps()
    {
        ShownFlow run;
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        walk(*flow, QStringLiteral("firstProject"));
        QTRY_VERIFY(test::stepSettled(view));
        const auto focusedName = [&] { return view.activeFocusItem() ? view.activeFocusItem()->objectName() : QString(); };
        for (int i = 0; i < 12 && focusedName() != QLatin1String("backButton"); ++i)
            QTest::keyClick(&view, Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("backButton"));
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(flow->currentStep(), QStringLiteral("contentAccess"));
        // The content step's first control, then each in the order drawn.
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = view.activeFocusItem()) && first != view.contentItem() && first->activeFocusOnTab());
        QTRY_VERIFY(test::stepSettled(view));
        QPointF last = first->mapToScene({});
        QStringList order{first->objectName()};
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(&view, Qt::Key_Tab);
            QQuickItem *at = view.activeFocusItem();
            if (!at || at == first)
                break;
            const QPointF place = at->mapToScene({});
            order << at->objectName();
            QVERIFY2(place.y() > last.y() + 2 || (std::abs(place.y() - last.y()) <= 2 && place.x() > last.x()),
                     qPrintable(order.join(QStringLiteral(" > "))));
            last = place;
        }
        QVERIFY2(order.contains(QStringLiteral("privacyLink")), qPrintable(order.join(QStringLiteral(" > "))));
        // Answered by the keyboard, the next step's Continue has it.
        for (int i = 0; i < 12 && focusedName() != QLatin1String("readContents"); ++i)
            QTest::keyClick(&view, Qt::Key_Tab);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(flow->currentStep(), QStringLiteral("firstProject"));
        QTRY_COMPARE(focusedName(), QStringLiteral("forwardButton"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A person on the keyboard reaches the folder-access step's Exclusions
    // with Tab and opens its sheet with Return.
    void exclusionsByKeyboard()
    {
        ShownFlow run;
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        walk(*run.shell.flow, QStringLiteral("firstProject"));
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("exclusionsLink")).isEmpty());
        QTRY_VERIFY(test::stepSettled(view));
        const auto onLink = [&] {
            QQuickItem *focused = view.activeFocusItem();
            return focused && focused->objectName() == QStringLiteral("exclusionsLink");
        };
        for (int i = 0; i < 12 && !onLink(); ++i)
            QTest::keyClick(&view, Qt::Key_Tab);
        QVERIFY(onLink());
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_VERIFY(test::fullyShown(itemsNamed(&view, QStringLiteral("exclusionsSheet")).value(0)));
    }

    // The sheet from the folder-access step, in preview: the sample added and
    // removed by its buttons, "Done" closing it; no QML warning.
    void exclusionsSheetShows()
    {
        ShownFlow run;
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        flow->setPreviewMode(true);
        walk(*flow, QStringLiteral("firstProject"));
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("exclusionsLink")).isEmpty());
        QTRY_VERIFY(test::stepSettled(view));
        QVERIFY(clickNamed(view, QStringLiteral("exclusionsLink")));
        QTRY_VERIFY(test::fullyShown(itemsNamed(&view, QStringLiteral("exclusionsSheet")).value(0)));
        // Its dimming covers the whole window, also once the window grows
        // past the steps' canvas.
        for (const QSize size : {QSize(700, 520), QSize(1600, 1000)}) {
            view.resize(size);
            QQuickItem *holder = itemsNamed(&view, QStringLiteral("exclusionsSheetHolder")).value(0);
            QVERIFY(holder);
            QTRY_COMPARE(holder->mapRectToScene(QRectF(0, 0, holder->width(), holder->height())), QRectF(QPointF(0, 0), QSizeF(size)));
        }
        // No scroll bar over a list with nothing to scroll, one once it overflows.
        const auto scrollBarShown = [&view] {
            QQuickItem *bar = itemsNamed(&view, QStringLiteral("exclusionScrollBar"), false).value(0);
            return bar && bar->isVisible() && bar->opacity() > 0;
        };
        QVERIFY(itemsNamed(&view, QStringLiteral("exclusionScrollBar"), false).size() == 1);
        QVERIFY(!scrollBarShown());
        test::keepShot(view, QStringLiteral("exclusions-sheet-empty"));
        QVERIFY(clickNamed(view, QStringLiteral("excludeFolder")));
        QTRY_COMPARE(flow->exclusions()->rows().size(), 1);
        QVERIFY(!scrollBarShown());
        test::keepShot(view, QStringLiteral("exclusions-sheet"));
        QVERIFY(clickNamed(view, QStringLiteral("removeExclusion")));
        QTRY_COMPARE(flow->exclusions()->rows().size(), 0);
        QStringList many;
        for (int i = 0; i < 6; ++i) {
            many << run.home.home() + QStringLiteral("/Private%1").arg(i);
            test::mkdirs(many.last());
        }
        flow->exclusions()->addPaths(many);
        QTRY_COMPARE(flow->exclusions()->rows().size(), 6);
        QTRY_VERIFY(scrollBarShown());
        test::keepShot(view, QStringLiteral("exclusions-sheet-long"));
        for (const QVariant &row : flow->exclusions()->rows())
            flow->exclusions()->remove(row.toMap().value(QStringLiteral("id")).toString());
        QTRY_COMPARE(flow->exclusions()->rows().size(), 0);
        QTRY_VERIFY(!scrollBarShown());
        QVERIFY(clickNamed(view, QStringLiteral("exclusionsDone")));
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("exclusionsSheetHolder")).first()->isVisible());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Each example is the real banner in its done state: the new name with its
    // extension, the old name, the folder and the sentence, the usual done
    // controls inert, and one sentence for a screen reader.
    void exampleRenames_data()
    {
        QTest::addColumn<QVariantMap>("example");
        QTest::addColumn<QString>("extension");
        const QVariantList examples = ExampleRename().examples();
        QCOMPARE(examples.size(), 3);
        for (const QVariant &e : examples)
            QTest::newRow(qPrintable(e.toMap().value("originalName").toString())) << e.toMap() << "pdf";
        QTest::newRow("a name without extension")
            << QVariantMap{{"originalName", "scan"}, {"filename", "Lease"}, {"destination", "Home"}, {"voice", "Filed."}}
            << "";
    }
    void exampleRenames()
    {
        QFETCH(QVariantMap, example);
        QFETCH(QString, extension);
        ExampleRename still;
        for (auto it = example.cbegin(); it != example.cend(); ++it)
            still.setProperty(qPrintable(it.key()), it.value());
        BannerModel &banner = *still.banner();
        QCOMPARE(banner.kind(), QStringLiteral("done"));
        const auto &done = std::get<BannerState::done>(banner.update().state);
        QCOMPARE(done.filename, example.value("filename").toString());
        QCOMPARE(done.fileExtension, extension);
        QCOMPARE(banner.destination(), example.value("destination").toString());
        QCOMPARE(banner.renamedFrom(), example.value("originalName").toString());
        QVERIFY(!banner.actionPills().isEmpty());
        for (const QVariant &pill : banner.actionPills())
            banner.trigger(pill.toMap().value("key").toString()); // does nothing
        QCOMPARE(still.accessibleLabel(), QStringLiteral("Example rename: %1 to %2. Filed in %3. %4")
                                              .arg(example.value("originalName").toString(),
                                                   example.value("filename").toString(),
                                                   example.value("destination").toString(),
                                                   example.value("voice").toString()));
    }

    // On the welcome and completion screens the three banners are drawn and
    // never take the pointer; a click on one changes nothing.
    void exampleRenamesShow_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("welcome") << "welcome";
        QTest::newRow("done") << "done";
    }
    void exampleRenamesShow()
    {
        QFETCH(QString, step);
        ShownFlow run;
        test::mkdirs(run.home.home() + QStringLiteral("/Downloads"));
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        flow->setOtherChecksPass(true);
        walk(*flow, step);
        QTRY_COMPARE(itemsNamed(&view, QStringLiteral("exampleBanner")).size(), 3);
        test::keepShot(view, step + QStringLiteral("-examples"));
        const auto banners = itemsNamed(&view, QStringLiteral("exampleBanner"));
        for (int i = 0; i < banners.size(); ++i) {
            QQuickItem *banner = banners.at(i);
            QVERIFY(!banner->isEnabled());
            QVERIFY(banner->height() > 40);
            QTest::mouseClick(&view, Qt::LeftButton, {},
                              banner->mapToScene(QPointF(banner->width() - 30, banner->height() - 15)).toPoint());
        }
        QCOMPARE(flow->currentStep(), step);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The dots as a table: "w" the wide dot, "n" a narrow one; the wide dot
    // 20 x 6 at 0.55, the others 6 x 6 at 0.2, spaced 8, nothing else.
    void progressDots_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("3 of 5") << 3 << 5 << "nnwnn";
        QTest::newRow("1 of 5") << 1 << 5 << "wnnnn";
        QTest::newRow("5 of 5") << 5 << 5 << "nnnnw";
        QTest::newRow("4 of 4") << 4 << 4 << "nnnw";
        QTest::newRow("none current") << 0 << 3 << "nnn";
        QTest::newRow("past the end") << 6 << 5 << "nnnnn";
        QTest::newRow("no dots") << 1 << 0 << "";
        QTest::newRow("negative total") << 1 << -2 << "";
    }
    void progressDots()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, drawn);
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData("import Quimo.Onboarding\nProgressDots {}", QUrl(QStringLiteral("qrc:/dots.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"current", current}, {"total", total}}));
        auto *row = qobject_cast<QQuickItem *>(root.get());
        QVERIFY2(row, qPrintable(component.errorString()));
        QCOMPARE(row->property("spacing").toReal(), 8.0);
        QString seen;
        qreal x = 0;
        for (QQuickItem *dot : row->childItems()) {
            if (!dot->inherits("QQuickRectangle"))
                continue; // the repeater
            const bool wide = dot->width() == 20;
            seen += wide ? u'w' : u'n';
            QCOMPARE(dot->width(), wide ? 20.0 : 6.0);
            QCOMPARE(dot->height(), 6.0);
            QCOMPARE(dot->property("radius").toReal(), 3.0);
            QCOMPARE(qRound(dot->property("color").value<QColor>().alphaF() * 100), wide ? 55 : 20);
            QCOMPARE(dot->x(), x);
            x += dot->width() + 8;
        }
        QCOMPARE(seen, drawn);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The inbox step's gate, through its screen: each kind of inbox shows its
    // state; Continue passes only when every inbox is approved, and a refused
    // one says why and shakes the list; "Not approved" approves a folder Quimo
    // can read and explains one it cannot. A link counts as its folder.
    void inboxGate_data()
    {
        QTest::addColumn<QString>("make");     // what is at ~/Inbox
        QTest::addColumn<QString>("status");   // the row's state
        QTest::addColumn<QString>("afterAllow"); // the state, or the notice, after "Not approved"
        QTest::addColumn<QString>("kept");     // the inbox stored on continuing; "" when it cannot be
        QTest::newRow("readable, inside an approved folder") << "approved" << "approved" << "" << "~/Documents/Inbox";
        QTest::newRow("readable, not yet approved") << "folder" << "notApproved" << "approved" << "~/Inbox";
        QTest::newRow("unreadable") << "unreadable" << "denied"
                                    << "Quimo can\u2019t read Inbox with your permissions. Remove it with \u00D7, or change "
                                       "the folder\u2019s permissions in your file manager and try again."
                                    << "";
        QTest::newRow("missing") << "" << "missing"
                                 << "Inbox isn\u2019t there any more. Remove it with \u00D7, then add another folder." << "";
        QTest::newRow("a link to an approved folder") << "link" << "approved" << "" << "~/Documents/Inbox";
        // Not a matter of permissions: the folder lies where Quimo may not work.
        const QString outside = QStringLiteral("Inbox is outside the folders Quimo may use: your home folder and your "
                                               "connected drives. Remove it with \u00D7, then add another folder.");
        QTest::newRow("a link to a folder outside the home and the drives") << "outside" << "refused" << outside << "";
        // The whole computer reaches the home and the connected drives only: a
        // folder in a drive folder that is no connected drive is not watched.
        QTest::newRow("whole computer, a link into a drive folder but no drive") << "undrive" << "refused" << outside << "";
    }
    void inboxGate()
    {
        QFETCH(QString, make);
        QFETCH(QString, status);
        QFETCH(QString, afterAllow);
        QFETCH(QString, kept);
        ShownFlow run;
        const QString h = run.home.home();
        test::mkdirs(h + QStringLiteral("/Documents"));
        QString inbox = QStringLiteral("~/Inbox");
        if (make == QLatin1String("approved")) {
            test::mkdirs(h + QStringLiteral("/Documents/Inbox"));
            inbox = QStringLiteral("~/Documents/Inbox");
        } else if (make == QLatin1String("folder") || make == QLatin1String("unreadable")) {
            test::mkdirs(h + QStringLiteral("/Inbox"));
        } else if (make == QLatin1String("link")) {
            test::mkdirs(h + QStringLiteral("/Documents/Inbox"));
            QVERIFY(QFile::link(h + QStringLiteral("/Documents/Inbox"), h + QStringLiteral("/Inbox")));
        } else if (make == QLatin1String("outside") || make == QLatin1String("undrive")) {
            const QString target = run.home.path() + (make == QLatin1String("outside") ? QStringLiteral("/srv/Inbox")
                                                                                       : QStringLiteral("/mnt/data/Inbox"));
            test::mkdirs(target);
            QVERIFY(QFile::link(target, h + QStringLiteral("/Inbox")));
        }
        if (make == QLatin1String("unreadable")) {
            if (::geteuid() == 0)
                QSKIP("root reads every folder");
            QFile::setPermissions(h + QStringLiteral("/Inbox"), QFileDevice::WriteOwner);
        }
        const bool wholeComputer = make == QLatin1String("undrive");
        if (wholeComputer)
            Volumes::setRemovableMediaRootsForTesting({run.home.path() + QStringLiteral("/mnt")});
        const auto mediaBack = qScopeGuard([] { Volumes::setRemovableMediaRootsForTesting({}); });
        QVERIFY(run.show());
        QQuickView &view = *run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        if (wholeComputer) {
            QVERIFY(test::reachStep(run.shell, QStringLiteral("firstProject"), QStringLiteral("folderAccessStep")));
            flow->chooseFolderAccess(true, {});
        }
        QVERIFY(test::reachStep(run.shell, QStringLiteral("inboxes"), QStringLiteral("inboxStep")));
        flow->selectInboxes({inbox});
        QTRY_COMPARE(flow->inboxStatus().value(inbox).toString(), status);
        QList<QQuickItem *> shake = itemsNamed(&view, QStringLiteral("inboxFolders"));
        QVERIFY(!shake.isEmpty());
        if (status == QLatin1String("missing") || status == QLatin1String("denied") || status == QLatin1String("refused")) {
            // Allowing cannot mend it: no Allow on the row, which says what is
            // wrong, and the notice says what to do instead.
            QTRY_COMPARE(flow->inboxMessage(), afterAllow);
            QVERIFY(itemsNamed(&view, QStringLiteral("notApproved")).value(0) == nullptr
                    || !itemsNamed(&view, QStringLiteral("notApproved")).value(0)->isVisible());
            QQuickItem *state = itemsNamed(&view, QStringLiteral("inboxState")).value(0);
            QVERIFY(state && state->isVisible());
            const QVariantMap rowText{{QStringLiteral("missing"), QStringLiteral("Folder not found")},
                                      {QStringLiteral("denied"), QStringLiteral("Quimo can\u2019t read this folder")},
                                      {QStringLiteral("refused"), QStringLiteral("Outside the folders Quimo may use")}};
            QCOMPARE(state->property("text").toString(), rowText.value(status).toString());
            QVERIFY(clickNamed(view, QStringLiteral("forwardButton")));
            QCOMPARE(flow->inboxMessage(), afterAllow);
        } else if (status != QLatin1String("approved")) {
            QCOMPARE(flow->inboxMessage(), OnboardingFlow::kApprovalHint);
            // A readable inbox is offered for approval once; that sheet is
            // declined here, to go through the row itself.
            if (make == QLatin1String("folder")) {
                QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("chooseDifferentInboxes")).isEmpty());
                QVERIFY(clickNamed(view, QStringLiteral("chooseDifferentInboxes")));
                QTRY_VERIFY(itemsNamed(&view, QStringLiteral("chooseDifferentInboxes")).isEmpty());
            }
            // Continue is refused, says why and shakes the list.
            QVERIFY(clickNamed(view, QStringLiteral("forwardButton")));
            QCOMPARE(flow->currentStep(), QStringLiteral("inboxes"));
            QCOMPARE(flow->inboxRefusals(), 1);
            QCOMPARE(flow->inboxMessage(), OnboardingFlow::kApprovalHint);
            QVERIFY(clickNamed(view, QStringLiteral("notApproved")));
            if (afterAllow == QLatin1String("approved"))
                QTRY_COMPARE(flow->inboxStatus().value(inbox).toString(), afterAllow);
            else
                QCOMPARE(flow->inboxMessage(), afterAllow);
        }
        QTRY_VERIFY(!flow->inboxChecking());
        QVERIFY(clickNamed(view, QStringLiteral("forwardButton")));
        if (kept.isEmpty()) {
            QCOMPARE(flow->currentStep(), QStringLiteral("inboxes"));
            QCOMPARE(flow->inboxRefusals(), 2);
        } else {
            QTRY_COMPARE(flow->currentStep(), QStringLiteral("stash"));
            QCOMPARE(flow->approvedInboxPaths(), QStringList{kept});
            // The last check names the inbox as the person chose it, and
            // finds it readable.
            QVERIFY(test::reachStep(run.shell, QStringLiteral("permissions"), QStringLiteral("permissionsStep")));
            QTRY_VERIFY(shownText(&view, QStringLiteral("Readable")));
            QVERIFY(shownText(&view, NameDisplay::text(inbox)));
            if (kept != inbox)
                QVERIFY(!shownText(&view, NameDisplay::text(kept)));
        }
        QFile::setPermissions(h + QStringLiteral("/Inbox"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // An empty inbox list is refused with its own notice.
    void inboxGateWantsAnInbox()
    {
        TempHome home;
        Bed bed;
        bed.walkTo(QStringLiteral("inboxes"));
        bed.flow.selectInboxes({});
        QTRY_VERIFY(!bed.flow.inboxChecking());
        QVERIFY(!bed.flow.attemptInboxContinue({}));
        QCOMPARE(bed.flow.inboxMessage(), QStringLiteral("Click \u201CAdd a folder\u201D to choose at least one inbox."));
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("inboxes"));
    }

    // An inbox the step approved, removed again, takes its approval with it;
    // a folder approved apart stays approved.
    void removedInboxTakesItsApproval_data()
    {
        QTest::addColumn<bool>("approvedBefore");
        QTest::newRow("approved by the inbox step") << false;
        QTest::newRow("approved apart") << true;
    }
    void removedInboxTakesItsApproval()
    {
        QFETCH(bool, approvedBefore);
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Scans"));
        Bed bed;
        bed.walkTo(QStringLiteral("inboxes"));
        const QString inbox = QStringLiteral("~/Scans");
        if (approvedBefore)
            QVERIFY(!bed.flow.approveFolder(home.home() + QStringLiteral("/Scans")).isEmpty());
        const QStringList before = bed.flow.approvedFolderPaths();
        bed.flow.selectInboxes({inbox});
        QTRY_VERIFY(!bed.flow.inboxChecking());
        bed.flow.allowInbox(inbox);
        QTRY_VERIFY(!bed.flow.inboxChecking());
        QCOMPARE(bed.flow.inboxStatus().value(inbox).toString(), QStringLiteral("approved"));
        QCOMPARE(bed.flow.approvedFolderPaths().size(), before.size() + (approvedBefore ? 0 : 1));
        bed.flow.selectInboxes({});
        QCOMPARE(bed.flow.approvedFolderPaths(), before);
    }

    // With every inbox removed by its ×, Continue (never disabled) stays on
    // the step and says on screen what to do, in the window's smallest size.
    void emptyInboxListSaysWhyOnContinue()
    {
        ShownFlow run;
        QDir().mkpath(run.home.home() + QStringLiteral("/Downloads"));
        QVERIFY(run.showAt(QStringLiteral("inboxes"), QStringLiteral("inboxStep")));
        QQuickView &view = *run.shell.view;
        view.resize(700, 520); // the main window's smallest size
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("removeFolder")).isEmpty());
        // The offer to approve the proposed inbox, declined.
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("chooseDifferentInboxes")).isEmpty());
        QVERIFY(clickNamed(view, QStringLiteral("chooseDifferentInboxes")));
        QTRY_VERIFY(itemsNamed(&view, QStringLiteral("chooseDifferentInboxes")).isEmpty());
        while (!itemsNamed(&view, QStringLiteral("removeFolder")).isEmpty()) {
            const int before = itemsNamed(&view, QStringLiteral("removeFolder")).size();
            QVERIFY(clickNamed(view, QStringLiteral("removeFolder")));
            QTRY_VERIFY(itemsNamed(&view, QStringLiteral("removeFolder")).size() < before);
        }
        QTRY_VERIFY(!run.shell.flow->inboxChecking());
        QVERIFY(clickNamed(view, QStringLiteral("forwardButton")));
        QCOMPARE(run.shell.flow->currentStep(), QStringLiteral("inboxes"));
        QQuickItem *message = itemsNamed(&view, QStringLiteral("inboxMessage")).value(0);
        QVERIFY(message);
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->property("text").toString(), QStringLiteral("Click \u201CAdd a folder\u201D to choose at least one inbox."));
        const QRectF shown = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
        QVERIFY2(QRectF(0, 0, view.width(), view.height()).contains(shown), "the notice is outside the window");
        test::keepShot(view, QStringLiteral("inboxes-none-refused"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // An inbox removed by keyboard leaves the keyboard on the next folder's
    // remove button, and on Add a folder once no folder follows, its focus
    // look drawn each time.
    void removingAnInboxByKeysKeepsTheKeyboard()
    {
        ShownFlow run;
        for (const char *folder : {"/Downloads", "/Desktop", "/Scans"})
            QDir().mkpath(run.home.home() + QLatin1String(folder));
        QVERIFY(run.showAt(QStringLiteral("inboxes"), QStringLiteral("inboxStep")));
        QQuickView &view = *run.shell.view;
        const QStringList inboxes{run.home.home() + QStringLiteral("/Downloads"), run.home.home() + QStringLiteral("/Desktop"),
                                  run.home.home() + QStringLiteral("/Scans")};
        run.shell.flow->selectInboxes(inboxes);
        QTRY_VERIFY(!run.shell.flow->inboxChecking());
        // The offer to approve them, declined.
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("chooseDifferentInboxes")).isEmpty());
        QVERIFY(clickNamed(view, QStringLiteral("chooseDifferentInboxes")));
        QTRY_VERIFY(itemsNamed(&view, QStringLiteral("chooseDifferentInboxes")).isEmpty());
        const auto removeOf = [&view](const QString &folder) -> QQuickItem * {
            for (QQuickItem *button : itemsNamed(&view, QStringLiteral("removeFolder")))
                for (QQuickItem *at = button; at; at = at->parentItem())
                    if (at->property("modelData").toString() == folder)
                        return button;
            return nullptr;
        };
        QTRY_VERIFY(removeOf(inboxes[1]));
        removeOf(inboxes[1])->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&view, Qt::Key_Space);
        QTRY_COMPARE(itemsNamed(&view, QStringLiteral("removeFolder")).size(), qsizetype(2));
        QTRY_VERIFY2(test::keysOnWithRing(&view, removeOf(inboxes[2])), test::keysOn(&view));
        QTest::keyClick(&view, Qt::Key_Space);
        QTRY_COMPARE(itemsNamed(&view, QStringLiteral("removeFolder")).size(), qsizetype(1));
        QQuickItem *add = itemsNamed(&view, QStringLiteral("addInbox")).value(0);
        QTRY_VERIFY2(test::keysOnWithRing(&view, add), test::keysOn(&view));
        QCOMPARE(run.shell.flow->inboxDraft().toStringList(), QStringList{inboxes[0]});
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void resumeAfterQuit_data()
    {
        QTest::addColumn<QString>("step");
        for (const QString &s : OnboardingFlow::steps())
            if (s != QLatin1String("welcome"))
                QTest::newRow(qPrintable(s)) << s;
    }
    // Quitting anywhere in the first run and starting again opens the step
    // where the user was, with what was chosen so far, and back leads where
    // it led before.
    void resumeAfterQuit()
    {
        QFETCH(QString, step);
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        test::mkdirs(home.home() + QStringLiteral("/Documents"));
        QStringList history;
        {
            SettingsManager settings(UserDefaults::standard());
            Shell shell = showFlow(settings);
            QVERIFY(shell.flow);
            walk(*shell.flow, step);
            QCOMPARE(shell.flow->currentStep(), step);
            history = shell.flow->history();
        }
        // What the next start reads, from the file.
        QVERIFY(UserDefaults(QDir::homePath() + QStringLiteral("/.config/Quimo/defaults.json"))
                    .contains(OnboardingAccessCheckpoint::kDefaultsKey));
        SettingsManager settings(UserDefaults::standard());
        Shell shell = showFlow(settings);
        QVERIFY(shell.flow);
        OnboardingFlow *flow = shell.flow;
        QCOMPARE(flow->currentStep(), step);
        QCOMPARE(flow->history(), history);
        const auto past = [&](const QString &s) { return history.contains(s); };
        QCOMPARE(flow->userName(), past(QStringLiteral("profile")) ? QStringLiteral("Ada") : QString());
        QCOMPARE(flow->fileContentAccessEnabled(), past(QStringLiteral("contentAccess")) ? QVariant(true) : QVariant());
        QCOMPARE(flow->accessChoiceMade(), past(QStringLiteral("firstProject")));
        if (past(QStringLiteral("firstProject")))
            QCOMPARE(flow->approvedFolderPaths().value(0), QStringLiteral("~/Documents"));
        QCOMPARE(flow->approvedInboxPaths(),
                 past(QStringLiteral("inboxes")) ? QStringList{QStringLiteral("~/Downloads")} : QStringList());
        QCOMPARE(flow->stashLifeDays(), past(QStringLiteral("stash")) ? 7 : 30);
        const QString screen = step == QLatin1String("firstProject") ? QStringLiteral("folderAccessStep")
                             : step == QLatin1String("inboxes")      ? QStringLiteral("inboxStep")
                                                                     : step + QStringLiteral("Step");
        QTRY_VERIFY(!itemsNamed(shell.view.get(), screen).isEmpty());
        flow->back(step);
        QCOMPARE(flow->currentStep(), history.last());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A stored place that does not make sense starts the first run over.
    void resumeIgnoresABadPlace()
    {
        TempHome home;
        OnboardingAccessCheckpoint checkpoint;
        checkpoint.name = QStringLiteral("Ada");
        checkpoint.progress = OnboardingAccessCheckpoint::Progress{};
        checkpoint.progress->step = QStringLiteral("nowhere");
        checkpoint.save(UserDefaults::standard());
        Bed bed;
        bed.flow.hydrateResume();
        QCOMPARE(bed.flow.currentStep(), QStringLiteral("welcome"));
        QCOMPARE(bed.flow.userName(), QString());
        // A stored checkpoint in the older form (a trip to the desktop's
        // settings) still resumes at the access step.
        checkpoint.progress.reset();
        checkpoint.contentAccess = true;
        checkpoint.save(UserDefaults::standard());
        Bed next;
        next.flow.hydrateResume();
        QCOMPARE(next.flow.currentStep(), QStringLiteral("firstProject"));
        QVERIFY(next.flow.resumeAccessSettings());
    }

    void dotsFollowTheFlow_data()
    {
        QTest::addColumn<bool>("lastCheck");
        QTest::newRow("with the last check") << true;
        QTest::newRow("straight to the end") << false;
    }
    // Across the whole first run the dots and the "STEP N OF M" line count
    // one up per step shown, and the end of setup is the last dot; the last
    // check, shown only when something needs the person, takes the end's
    // place, so the count of steps never changes on the way.
    void dotsFollowTheFlow()
    {
        QFETCH(bool, lastCheck);
        ShownFlow run;
        test::mkdirs(run.home.home() + QStringLiteral("/Downloads"));
        test::mkdirs(run.home.home() + QStringLiteral("/Documents"));
        QVERIFY(run.show());
        run.shell.flow->setOtherChecksPass(!lastCheck);
        QStringList seen;
        for (;;) {
            const QString step = run.shell.flow->currentStep();
            QQuickItem *dots = nullptr;
            QTRY_VERIFY((dots = itemsNamed(run.shell.view.get(), QStringLiteral("progressDots")).value(0)));
            const int current = dots->property("current").toInt();
            const int total = dots->property("total").toInt();
            seen.append(QStringLiteral("%1 %2/%3").arg(step).arg(current).arg(total));
            if (QQuickItem *label = itemsNamed(run.shell.view.get(), QStringLiteral("stepLabel")).value(0))
                QCOMPARE(label->property("text").toString(), QStringLiteral("STEP %1 OF %2").arg(current).arg(total));
            if (step == QLatin1String("done"))
                break;
            walk(*run.shell.flow, OnboardingFlow::nextStep(step, lastCheck));
            QTRY_VERIFY(itemsNamed(run.shell.view.get(), QStringLiteral("progressDots")).value(0) != dots);
        }
        QStringList expected{"welcome 1/8", "profile 2/8", "contentAccess 3/8", "firstProject 4/8",
                             "inboxes 5/8", "stash 6/8", "hotkey 7/8"};
        if (lastCheck)
            expected << QStringLiteral("permissions 8/8");
        expected << QStringLiteral("done 8/8");
        QCOMPARE(seen, expected);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void stepsShowCleanly_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("smallest");
        for (const QString &s : OnboardingFlow::steps()) {
            QTest::addRow("%s", qPrintable(s)) << s << false;
            QTest::addRow("%s, smallest window", qPrintable(s)) << s << true;
        }
    }
    // Every step in the shell offscreen: no warning, its screen shown, and a
    // picture of it kept for looking at (QUIMO_SHOTS names a folder). At the
    // main window's smallest size no text of it is cut short.
    void stepsShowCleanly()
    {
        QFETCH(QString, step);
        QFETCH(bool, smallest);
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
        if (smallest) {
            view.resize(700, 520);
            QTRY_VERIFY2(test::truncatedTexts(&view).isEmpty(), qPrintable(test::truncatedTexts(&view).join(" | ")));
        }
        test::keepShot(view, smallest ? step + QStringLiteral("-smallest") : step);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestOnboardingFlow)
#include "tst_onboardingflow.moc"
