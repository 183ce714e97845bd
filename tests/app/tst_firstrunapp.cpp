// The whole application over a fresh temporary home, offscreen, with the fake
// hosted service in the same process: the window opens on the first-run flow,
// the flow is completed through its view model as its screens would, and
// without a restart the inbox is watched and the next download reaches the
// banner; the defaults the flow wrote bring a later start to the main screens.

#include "AppRoads.h"
#include "files/FilesFixture.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "app/QuimoApplication.h"

#include "core/UserDefaults.h"
#include "model/ContainerFactory.h"
#include "store/SettingsManager.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/main/WindowStage.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestFirstRunApp : public QObject
{
    Q_OBJECT

private slots:
    void firstRunLeadsToAWatchedInbox()
    {
        ServiceTestBed bed;
        LogCapture log;
        const QString home = bed.home.home();
        mkdirs(home + QStringLiteral("/Downloads"));
        mkdirs(home + QStringLiteral("/Documents/Invoices"));
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), false);

        auto container = ContainerFactory::makeContainer();
        QVERIFY(container);
        QuimoApplication app(std::move(container), QuimoApplication::beginLoadingWindow());
        QVERIFY(app.start());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("MainWindow: shows onboarding")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(app.mainWindow(), QStringLiteral("welcomeStep")).isEmpty(), 10000);
        auto *flow = app.mainWindow()->findChild<onboarding::OnboardingFlow *>(QStringLiteral("onboardingFlow"));
        QVERIFY(flow);
        QVERIFY(!log.contains(QStringLiteral("InboxWatcher: monitoring")));
        answerFirstRun(*flow, home);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(app.operational().settings().onboardingComplete());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("InboxWatcher: monitoring")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(app.mainWindow(), QStringLiteral("mainContent")).isEmpty(), 10000);

        QFile file(home + QStringLiteral("/Downloads/invoice-7.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'i'));
        file.close();
        QTRY_VERIFY_WITH_TIMEOUT(app.bannerWindow().model()
                                     && app.bannerWindow().model()->stateId().endsWith(QStringLiteral("invoice-7.pdf")),
                                 15000);

        // What a later start reads: the main screens at once.
        UserDefaults reread(home + QStringLiteral("/.config/Quimo/defaults.json"));
        SettingsManager later(reread);
        QCOMPARE(mainui::chooseStage(later.onboardingComplete(), later.alphaContinuationSeen()), mainui::Stage::main);
        QCOMPARE(later.inboxPaths(), QStringList{QStringLiteral("~/Downloads")});
        QCOMPARE(later.approvedFolders(), (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")}));
        app.arrivalEngine().dismiss();
    }
};

QTEST_MAIN(TestFirstRunApp)
#include "tst_firstrunapp.moc"
