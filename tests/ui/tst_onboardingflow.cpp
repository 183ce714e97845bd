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

#include "core/AppPaths.h"
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/BookmarkManager.h"
#include "files/OnboardingAccessCheckpoint.h"
#include "files/OnboardingSetup.h"
#include "store/SettingsManager.h"
#include "voice/HotkeyManager.h"
#include "ui/design/AccessExclusions.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/banner/BannerModel.h"
#include "ui/onboarding/ExampleRename.h"
#include "ui/onboarding/FolderAccess.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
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
using quimo::test::TempHome;
using quimo::test::clickNamed;
using quimo::test::walk;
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
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        Shell shell = showFlow(settings);
        QVERIFY(shell.flow);
        QQuickView &view = *shell.view;
        OnboardingFlow *flow = shell.flow;
        walk(*flow, QStringLiteral("profile"));
        QQuickItem *step = nullptr;
        QTRY_VERIFY((step = itemsNamed(&view, QStringLiteral("profileStep")).value(0)));
        // The example types itself out behind the empty description.
        QTRY_VERIFY(step->property("ghostText").toString().size() > 3);
        QVERIFY(!step->property("typingComplete").toBool());
        step->setProperty("name", typed);
        QCOMPARE(step->property("forwardEnabled").toBool(), continues);
        QTest::qWait(450); // the slide settles
        QVERIFY(clickNamed(view, QStringLiteral("forwardButton")));
        QTest::qWait(50);
        QCOMPARE(flow->currentStep(), continues ? QStringLiteral("contentAccess") : QStringLiteral("profile"));
        if (continues) {
            QCOMPARE(flow->userName(), QStringLiteral("Ada"));
            QCOMPARE(flow->aboutText(), QString()); // the example is only a hint
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void hotkeyStepRecords_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("presses");
        QTest::addColumn<int>("handled");
        QTest::addColumn<QString>("shortcut"); // empty: the one before stays
        QTest::newRow("recorded") << false << "ctrl+alt+J" << 1 << "Ctrl+Alt+J";
        QTest::newRow("a key alone keeps recording") << false << "J,ctrl+F5" << 1 << "Ctrl+F5";
        QTest::newRow("escape writes nothing") << false << "escape,ctrl+J" << 0 << "";
        QTest::newRow("preview only shows it") << true << "ctrl+J" << 0 << "";
    }
    void hotkeyStepRecords()
    {
        QFETCH(bool, preview);
        QFETCH(QString, presses);
        QFETCH(int, handled);
        QFETCH(QString, shortcut);
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        int calls = 0;
        settings.onHotkeyChanged = [&] { ++calls; };
        const auto stored = [&settings] { return std::pair(settings.hotkeyModifiers(), settings.hotkeyKeyCode()); };
        const auto before = stored();
        Shell shell = showFlow(settings);
        QVERIFY(shell.flow);
        QQuickView &view = *shell.view;
        OnboardingFlow *flow = shell.flow;
        flow->setPreviewMode(preview);
        walk(*flow, QStringLiteral("hotkey"));
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("hotkeyStep")).isEmpty());
        QTest::qWait(450); // the slide settles
        const auto chips = itemsNamed(&view, QStringLiteral("shortcutChip"));
        QCOMPARE(chips.isEmpty(), preview);
        if (!preview) {
            QVERIFY(clickNamed(view, QStringLiteral("shortcutChip")));
            QTRY_VERIFY(flow->hotkey()->recording());
        }
        for (const QString &press : presses.split(',')) {
            Qt::KeyboardModifiers mods;
            QString key = press;
            for (const auto &[name, mod] : {std::pair{"ctrl+", Qt::ControlModifier}, {"alt+", Qt::AltModifier}})
                if (key.startsWith(name)) {
                    mods |= mod;
                    key.remove(0, int(strlen(name)));
                }
            const int code = key == "escape" ? Qt::Key_Escape : key == "F5" ? Qt::Key_F5 : key.at(0).unicode();
            QTest::keyClick(&view, Qt::Key(code), mods);
        }
        QCOMPARE(calls, handled);
        if (shortcut.isEmpty())
            QVERIFY(stored() == before);
        else
            QCOMPARE(HotkeyManager::shortcutText(settings.hotkeyModifiers(), settings.hotkeyKeyCode()), shortcut);
        if (!preview)
            QVERIFY(!flow->hotkey()->recording());
        test::keepShot(view, preview ? QStringLiteral("hotkey-preview") : QStringLiteral("hotkey-recorded"));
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

    // The sheet from the folder-access step, in preview: the sample added and
    // removed by its buttons, "Done" closing it; no QML warning.
    void exclusionsSheetShows()
    {
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        Shell shell = showFlow(settings);
        QVERIFY(shell.flow);
        QQuickView &view = *shell.view;
        OnboardingFlow *flow = shell.flow;
        flow->setPreviewMode(true);
        walk(*flow, QStringLiteral("firstProject"));
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("exclusionsLink")).isEmpty());
        QTest::qWait(450); // the slide settles
        QVERIFY(clickNamed(view, QStringLiteral("exclusionsLink")));
        QTRY_VERIFY(!itemsNamed(&view, QStringLiteral("exclusionsSheet")).isEmpty());
        QTest::qWait(450);
        QVERIFY(clickNamed(view, QStringLiteral("excludeFolder")));
        QTRY_COMPARE(flow->exclusions()->rows().size(), 1);
        test::keepShot(view, QStringLiteral("exclusions-sheet"));
        QVERIFY(clickNamed(view, QStringLiteral("removeExclusion")));
        QTRY_COMPARE(flow->exclusions()->rows().size(), 0);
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
        TempHome home;
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        SettingsManager settings(UserDefaults::standard());
        Shell shell = showFlow(settings);
        QVERIFY(shell.flow);
        QQuickView &view = *shell.view;
        OnboardingFlow *flow = shell.flow;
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
