// The welcome-back flow driven through its view model in a temp home: each
// answer written as its step is left forward, the folder-health probe that
// decides the last check (an approved inbox gone), the parked advance, and
// the flag written once; every step shown offscreen without a QML warning;
// the intro and done screens' entrance, buttons and file-manager tip.

#include "../files/FilesFixture.h"
#include "support/LogCapture.h"
#include "OnboardingViews.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "core/UserDefaults.h"
#include "files/OnboardingSetup.h"
#include "store/SettingsManager.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/onboarding/StepReveal.h"
#include "ui/onboarding/WelcomeBackFlow.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

using namespace quimo;
using namespace quimo::onboarding;
using quimo::test::g_warnings;
using quimo::test::itemsNamed;
using quimo::test::TempHome;

namespace {

// A returning user's home: onboarding done, the inboxes given.
void returningHome(const TempHome &home, const QStringList &inboxes)
{
    test::mkdirs(home.home() + QStringLiteral("/Downloads"));
    UserDefaults &d = UserDefaults::standard();
    d.setValue(QStringLiteral("onboardingComplete"), true);
    d.setValue(QStringLiteral("inboxPath"), test::jsonStrings(inboxes));
    d.setValue(OnboardingCompletion::kArrivalModeKey, QStringLiteral("skip"));
}

// Answers each step plainly until the flow shows `step`.
bool walkTo(WelcomeBackFlow &flow, const QString &step)
{
    const QStringList order = WelcomeBackFlow::steps();
    while (flow.currentStep() != step) {
        const QString at = flow.currentStep();
        if (at == QLatin1String("contentAccess"))
            flow.chooseContentAccess(true);
        else if (at == QLatin1String("watchAndSort"))
            flow.chooseArrivalMode(QStringLiteral("wait"));
        else
            flow.advance(at);
        if (order.indexOf(flow.currentStep()) <= order.indexOf(at))
            return false;
    }
    return true;
}

// The welcome-back shell offscreen in a returning user's home, its probe done.
struct BackShell {
    std::unique_ptr<QQuickView> view;
    WelcomeBackFlow *flow = nullptr;
};
BackShell showBackShell(SettingsManager &settings, bool reduceMotion = false)
{
    BackShell shell{test::showShell(QStringLiteral("WelcomeBackShell.qml"), settings, reduceMotion)};
    if (shell.view->rootObject())
        shell.flow = shell.view->rootObject()->property("flow").value<WelcomeBackFlow *>();
    return shell;
}

// How far below its place an entrance item's content is drawn now.
qreal dropOf(QQuickItem *revealed)
{
    QQuickItem *holder = revealed->childItems().value(0);
    return holder ? holder->mapToScene({0, 0}).y() - revealed->mapToScene({0, 0}).y() : -1;
}

} // namespace

class TestWelcomeBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::g_previous = qInstallMessageHandler(test::recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(test::g_previous); }
    void init() { g_warnings.clear(); }

    void probeDecidesTheLastCheck_data()
    {
        QTest::addColumn<QStringList>("inboxes");
        QTest::addColumn<QString>("afterMode");
        QTest::newRow("healthy inbox") << QStringList{QStringLiteral("~/Downloads")} << "done";
        QTest::newRow("an approved inbox gone") << QStringList{QStringLiteral("~/Downloads"), QStringLiteral("~/Gone")}
                                                << "permissions";
        QTest::newRow("no inbox") << QStringList() << "done";
    }
    // Answers are written as each step is left forward; a second click is
    // stale and writes nothing more; the advance from the arrival-mode step
    // waits for the probe and then takes its answer.
    void probeDecidesTheLastCheck()
    {
        QFETCH(QStringList, inboxes);
        QFETCH(QString, afterMode);
        TempHome home;
        returningHome(home, inboxes);
        SettingsManager settings(UserDefaults::standard());
        WelcomeBackFlow flow;
        flow.setSettingsObject(&settings);
        QCOMPARE(flow.arrivalMode(), QString()); // "skip" is not offered
        test::LogCapture log;
        flow.evaluatePermissionsNeed();
        flow.advance(QStringLiteral("intro"));
        QSignalSpy contentWrites(&settings, &SettingsManager::fileContentAccessEnabledChanged);
        flow.chooseContentAccess(true);
        flow.chooseContentAccess(false);
        QCOMPARE(contentWrites.count(), 1);
        QVERIFY(settings.fileContentAccessEnabled());
        QVERIFY(log.contains(QStringLiteral("stale advance(from: contentAccess) ignored (current: watchAndSort)")));
        flow.chooseArrivalMode(QStringLiteral("speak"));
        QTRY_COMPARE(flow.currentStep(), afterMode);
        QCOMPARE(UserDefaults::standard().value(OnboardingCompletion::kArrivalModeKey).toString(),
                 QStringLiteral("speak"));
        QCOMPARE(flow.progressTotal(), afterMode == QLatin1String("permissions") ? 5 : 4);
        if (afterMode == QLatin1String("permissions"))
            flow.advance(QStringLiteral("permissions"));
        QSignalSpy seen(&settings, &SettingsManager::alphaContinuationSeenChanged);
        flow.advance(QStringLiteral("done"));
        flow.complete();
        QCOMPARE(seen.count(), 1);
        QCOMPARE(UserDefaults(QDir::homePath() + QStringLiteral("/.config/Quimo/defaults.json"))
                     .value(QStringLiteral("alphaContinuationSeen")),
                 QVariant(true));
    }

    // Going back while the advance waits drops it: the mode chosen then is
    // not written. A probe that outlasts the deadline counts as healthy.
    void parkedAdvanceDroppedOnBack()
    {
        TempHome home;
        returningHome(home, {QStringLiteral("~/Gone")});
        SettingsManager settings(UserDefaults::standard());
        WelcomeBackFlow flow;
        flow.setSettingsObject(&settings);
        flow.advance(QStringLiteral("intro"));
        flow.chooseContentAccess(false);
        flow.chooseArrivalMode(QStringLiteral("type")); // no probe yet: parked
        QCOMPARE(flow.currentStep(), QStringLiteral("watchAndSort"));
        flow.back(QStringLiteral("watchAndSort"));
        flow.setProbeDeadlineMs(0);
        flow.evaluatePermissionsNeed();
        QTRY_VERIFY(flow.probeResolved());
        QCOMPARE(flow.currentStep(), QStringLiteral("contentAccess"));
        QCOMPARE(UserDefaults::standard().value(OnboardingCompletion::kArrivalModeKey).toString(), QStringLiteral("skip"));
        QVERIFY(!flow.needsPermissions());
    }

    // The same folder written two ways is one row; removing it removes both.
    void removeInboxBothSpellings()
    {
        TempHome home;
        returningHome(home, {QStringLiteral("~/Gone"), home.home() + QStringLiteral("/Gone"), QStringLiteral("/srv/x")});
        SettingsManager settings(UserDefaults::standard());
        WelcomeBackFlow flow;
        flow.setSettingsObject(&settings);
        QCOMPARE(flow.approvedInboxPaths(), (QStringList{QStringLiteral("~/Gone"), QStringLiteral("/srv/x")}));
        flow.evaluatePermissionsNeed();
        flow.advance(QStringLiteral("intro"));
        flow.chooseContentAccess(false);
        flow.chooseArrivalMode(QStringLiteral("wait"));
        QTRY_COMPARE(flow.currentStep(), QStringLiteral("permissions"));
        int restarts = 0;
        settings.onInboxPathsChanged = [&] { ++restarts; };
        flow.removeInbox(QStringLiteral("~/Gone"));
        QCOMPARE(settings.inboxPaths(), QStringList{QStringLiteral("/srv/x")});
        QCOMPARE(restarts, 1);
    }

    // The last check keeps at least one inbox: with two, either goes with a
    // click; the last one has no remove button, the step says why, and the
    // flow refuses to remove it, so "You're set" never ends with nothing watched.
    void theLastInboxStays()
    {
        TempHome home;
        returningHome(home, {QStringLiteral("~/Gone"), QStringLiteral("~/Also gone")});
        SettingsManager settings(UserDefaults::standard());
        BackShell shell = showBackShell(settings, true);
        QVERIFY(shell.flow);
        QQuickView &view = *shell.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(shell.flow->probeResolved());
        QVERIFY(shell.flow->needsPermissions());
        QVERIFY2(walkTo(*shell.flow, QStringLiteral("permissions")), qPrintable(shell.flow->currentStep()));
        QTRY_COMPARE(itemsNamed(&view, QStringLiteral("removeFolder")).size(), 2);
        QVERIFY(itemsNamed(&view, QStringLiteral("keepNote")).isEmpty());
        QQuickItem *remove = itemsNamed(&view, QStringLiteral("removeFolder")).first();
        QTest::mouseClick(&view, Qt::LeftButton, {}, remove->mapToScene({remove->width() / 2, remove->height() / 2}).toPoint());
        QTRY_COMPARE(settings.inboxPaths().size(), 1);
        QTRY_VERIFY(itemsNamed(&view, QStringLiteral("removeFolder")).isEmpty());
        QVERIFY(!shell.flow->canRemoveInbox());
        const QList<QQuickItem *> note = itemsNamed(&view, QStringLiteral("keepNote"));
        QCOMPARE(note.size(), 1);
        QCOMPARE(note.front()->property("text").toString(),
                 QStringLiteral("Quimo needs at least one inbox folder to watch. Add another in Settings before removing this one."));
        test::keepShot(view, QStringLiteral("back-permissions-last-inbox"));
        const QStringList kept = settings.inboxPaths();
        shell.flow->removeInbox(kept.front());
        QCOMPARE(settings.inboxPaths(), kept);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void stepsShowCleanly_data()
    {
        QTest::addColumn<QString>("step");
        for (const QString &s : WelcomeBackFlow::steps())
            QTest::newRow(qPrintable(s)) << s;
    }
    void stepsShowCleanly()
    {
        QFETCH(QString, step);
        TempHome home;
        returningHome(home, {QStringLiteral("~/Downloads"), QStringLiteral("~/Gone")});
        SettingsManager settings(UserDefaults::standard());
        auto shown = test::showShell(QStringLiteral("WelcomeBackShell.qml"), settings);
        QQuickView &view = *shown;
        QVERIFY(view.status() == QQuickView::Ready);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *flow = view.rootObject()->property("flow").value<WelcomeBackFlow *>();
        QVERIFY(flow);
        QTRY_VERIFY(flow->probeResolved());
        QVERIFY2(walkTo(*flow, step), qPrintable(flow->currentStep()));
        QTRY_VERIFY(!itemsNamed(&view, step + QStringLiteral("Step")).isEmpty());
        test::keepShot(view, QStringLiteral("back-") + step);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void revealWaitsForTheSlide_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("reducedDuringPause");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<bool>("animated");
        QTest::newRow("motion") << false << false << false << true;
        QTest::newRow("reduced motion") << true << false << true << false;
        QTest::newRow("reduced during the pause") << false << true << false << false;
    }
    // Under reduced motion the content is there at once and nothing moves;
    // otherwise it waits for the pause and then comes in with the spring.
    // Starting again changes nothing.
    void revealWaitsForTheSlide()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, reducedDuringPause);
        QFETCH(bool, atOnce);
        QFETCH(bool, animated);
        StepReveal reveal;
        reveal.setReduceMotion(reduceMotion);
        QSignalSpy revealedSpy(&reveal, &StepReveal::revealedChanged);
        bool animatedWhenRevealed = false;
        connect(&reveal, &StepReveal::revealedChanged, this, [&] { animatedWhenRevealed = reveal.animated(); });
        reveal.start();
        QCOMPARE(reveal.revealed(), atOnce);
        if (reducedDuringPause)
            reveal.setReduceMotion(true);
        QTRY_VERIFY(reveal.revealed());
        QCOMPARE(animatedWhenRevealed, animated);
        // A pause begun again would end before a timer of its kind and
        // length started after it.
        QTimer pauseOver;
        pauseOver.setSingleShot(true);
        pauseOver.setTimerType(Qt::CoarseTimer);
        QSignalSpy pauseEnded(&pauseOver, &QTimer::timeout);
        reveal.start();
        pauseOver.start(reveal.delayMs());
        QVERIFY(pauseEnded.wait(5000));
        QCOMPARE(revealedSpy.count(), 1);
    }

    void screensComeIn_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("reduceMotion");
        // item -> how far below its place it starts
        QTest::addColumn<QVariantMap>("drops");
        const QVariantMap intro{{QStringLiteral("eyebrowReveal"), 0}, {QStringLiteral("titleReveal"), 10},
                                {QStringLiteral("bodyReveal"), 8}, {QStringLiteral("actionReveal"), 0}};
        const QVariantMap done{{QStringLiteral("eyebrowReveal"), 0}, {QStringLiteral("titleReveal"), 10},
                               {QStringLiteral("subtitleReveal"), 0}, {QStringLiteral("tipReveal"), 8},
                               {QStringLiteral("actionReveal"), 0}};
        QTest::newRow("intro") << "intro" << false << intro;
        QTest::newRow("intro, reduced motion") << "intro" << true << intro;
        QTest::newRow("done") << "done" << false << done;
        QTest::newRow("done, reduced motion") << "done" << true << done;
    }
    // Each screen's content is hidden when the screen comes up, the title and
    // the text or tip drawn lower, and all of it comes in together; under
    // reduced motion it is visible and in place from the first frame. The
    // footer is never hidden.
    void screensComeIn()
    {
        QFETCH(QString, step);
        QFETCH(bool, reduceMotion);
        QFETCH(QVariantMap, drops);
        TempHome home;
        returningHome(home, {QStringLiteral("~/Downloads")});
        SettingsManager settings(UserDefaults::standard());
        BackShell shell = showBackShell(settings, reduceMotion);
        QVERIFY(shell.flow);
        if (step != QLatin1String("intro")) {
            QVERIFY(QTest::qWaitForWindowExposed(shell.view.get()));
            QTRY_VERIFY(shell.flow->probeResolved());
            QVERIFY(walkTo(*shell.flow, step));
        }
        // The screen as it is first drawn: no event has run since it was made.
        const auto item = [&](const QString &name) { return itemsNamed(shell.view.get(), name).value(0); };
        for (auto it = drops.cbegin(); it != drops.cend(); ++it) {
            QQuickItem *revealed = item(it.key());
            QVERIFY2(revealed, qPrintable(it.key()));
            QCOMPARE(revealed->opacity(), reduceMotion ? 1.0 : 0.0);
            QCOMPARE(dropOf(revealed), reduceMotion ? 0.0 : it.value().toReal());
        }
        QCOMPARE(item(QStringLiteral("forwardButton"))->opacity(), 1.0);
        if (!reduceMotion) {
            QObject *reveal = item(step + QStringLiteral("Step"))->findChild<QObject *>(QStringLiteral("reveal"));
            QVERIFY(reveal);
            QTRY_VERIFY(reveal->property("revealed").toBool());
            // Mid-spring: on its way in, not there yet.
            QQuickItem *title = item(QStringLiteral("titleReveal"));
            QVERIFY(title->opacity() < 1.0);
            QTRY_VERIFY(title->opacity() > 0.3);
            if (step == QLatin1String("intro"))
                test::keepShot(*shell.view, QStringLiteral("back-") + step + QStringLiteral("-midway"), false);
        }
        for (auto it = drops.cbegin(); it != drops.cend(); ++it) {
            QTRY_COMPARE(item(it.key())->opacity(), 1.0);
            QTRY_COMPARE(dropOf(item(it.key())), 0.0);
        }
        test::keepShot(*shell.view, QStringLiteral("back-") + step + (reduceMotion ? QStringLiteral("-reduced") : QString()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void buttonsHandOver_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("then"); // the step shown after, or "complete"
        QTest::newRow("intro: let's go under the text") << "intro" << "letsGo" << "contentAccess";
        QTest::newRow("intro: let's go in the footer") << "intro" << "forwardButton" << "contentAccess";
        QTest::newRow("intro: the hidden back") << "intro" << "backButton" << "intro";
        QTest::newRow("done: open under the tip") << "done" << "openQuimo" << "complete";
        QTest::newRow("done: open in the footer") << "done" << "forwardButton" << "complete";
        QTest::newRow("done: back") << "done" << "backButton" << "watchAndSort";
    }
    // Both forward buttons of a screen do the same; the intro's Back holds
    // its place, so the dots stay in the middle, but cannot be seen or pressed.
    void buttonsHandOver()
    {
        QFETCH(QString, step);
        QFETCH(QString, button);
        QFETCH(QString, then);
        TempHome home;
        returningHome(home, {QStringLiteral("~/Downloads")});
        SettingsManager settings(UserDefaults::standard());
        BackShell shell = showBackShell(settings);
        QVERIFY(shell.flow);
        QVERIFY(QTest::qWaitForWindowExposed(shell.view.get()));
        QTRY_VERIFY(shell.flow->probeResolved());
        QVERIFY(walkTo(*shell.flow, step));
        QTRY_VERIFY(test::stepSettled(*shell.view)); // the slide settles
        QQuickItem *back = itemsNamed(shell.view.get(), QStringLiteral("backButton")).value(0);
        QVERIFY(back && back->width() > 0);
        if (step == QLatin1String("intro")) {
            QCOMPARE(back->opacity(), 0.0);
            QVERIFY(!back->isEnabled());
            QVERIFY(back->isVisible());
            // The dots sit between the two footer buttons as when Back shows.
            QQuickItem *dots = itemsNamed(shell.view.get(), QStringLiteral("progressDots")).value(0);
            QQuickItem *forward = itemsNamed(shell.view.get(), QStringLiteral("forwardButton")).value(0);
            QVERIFY(dots && forward);
            const qreal between = (back->mapToScene({back->width(), 0}).x() + forward->mapToScene({0, 0}).x()) / 2;
            QVERIFY(qAbs(dots->mapToScene({dots->width() / 2, 0}).x() - between) < 1);
            QVERIFY(back->mapToScene({0, 0}).x() > 30);
        }
        QSignalSpy seen(&settings, &SettingsManager::alphaContinuationSeenChanged);
        QVERIFY(test::clickNamed(*shell.view, button));
        if (then == QLatin1String("complete")) {
            QTRY_COMPARE(seen.count(), 1);
            QCOMPARE(shell.flow->currentStep(), step);
        } else {
            QTRY_COMPARE(shell.flow->currentStep(), then);
            QCOMPARE(seen.count(), 0);
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void enableAddsTheMenuItem_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("installs");
        QTest::addColumn<QString>("note");
        QTest::newRow("GNOME") << "GNOME" << false << true << "Files (Nautilus): installed.";
        QTest::newRow("GNOME, preview") << "GNOME" << true << false << "nothing was installed";
        QTest::newRow("no supported file manager") << "nowhere" << false << false << "No supported file manager found";
    }
    // "Enable" adds "Sort with Quimo" to the user's file manager and then says
    // what it did; a preview writes nothing. The tip is there for everyone.
    void enableAddsTheMenuItem()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, preview);
        QFETCH(bool, installs);
        QFETCH(QString, note);
        TempHome home;
        returningHome(home, {QStringLiteral("~/Downloads")});
        const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        const QByteArray savedPath = qgetenv("PATH");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
            qputenv("PATH", savedPath);
        });
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        qputenv("PATH", QFile::encodeName(home.home()));
        SettingsManager settings(UserDefaults::standard());
        BackShell shell = showBackShell(settings);
        QVERIFY(shell.flow);
        shell.view->rootObject()->setProperty("previewMode", preview);
        QVERIFY(QTest::qWaitForWindowExposed(shell.view.get()));
        QTRY_VERIFY(shell.flow->probeResolved());
        QVERIFY(walkTo(*shell.flow, QStringLiteral("done")));
        QTRY_VERIFY(test::stepSettled(*shell.view)); // the slide settles
        QVERIFY(test::clickNamed(*shell.view, QStringLiteral("enableItem")));
        const QString script = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/nautilus/scripts/Sort with Quimo");
        QTRY_VERIFY(itemsNamed(shell.view.get(), QStringLiteral("tipNote")).value(0)->property("text").toString().contains(note));
        QCOMPARE(QFileInfo::exists(script), installs);
        if (installs)
            test::keepShot(*shell.view, QStringLiteral("back-done-enabled"), false);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestWelcomeBack)
#include "tst_welcomeback.moc"
