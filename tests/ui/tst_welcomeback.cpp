// The welcome-back flow driven through its view model in a temp home: each
// answer written as its step is left forward, the folder-health probe that
// decides the last check (an approved inbox gone), the parked advance, and
// the flag written once; every step shown offscreen without a QML warning.

#include "../files/FilesFixture.h"
#include "support/LogCapture.h"
#include "OnboardingViews.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "core/UserDefaults.h"
#include "files/OnboardingSetup.h"
#include "store/SettingsManager.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/onboarding/WelcomeBackFlow.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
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
        const QStringList order = WelcomeBackFlow::steps();
        while (flow->currentStep() != step) {
            const QString at = flow->currentStep();
            if (at == QLatin1String("contentAccess"))
                flow->chooseContentAccess(true);
            else if (at == QLatin1String("watchAndSort"))
                flow->chooseArrivalMode(QStringLiteral("wait"));
            else
                flow->advance(at);
            QVERIFY2(order.indexOf(flow->currentStep()) > order.indexOf(at), qPrintable(flow->currentStep()));
        }
        QTRY_VERIFY(!itemsNamed(&view, step + QStringLiteral("Step")).isEmpty());
        test::keepShot(view, QStringLiteral("back-") + step);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestWelcomeBack)
#include "tst_welcomeback.moc"
