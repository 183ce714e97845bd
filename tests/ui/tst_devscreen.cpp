// The developer tab offscreen: its three sections, the answer-card gallery's
// cycling, and the preview windows (one mock window, one fresh window per
// flow), all without a QML warning and without writing a setting.

#include "ScreenWindow.h"

#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "core/KeychainWrapper.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/banner/BannerGallery.h"
#include "ui/dev/DevSamples.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

const char kHarness[] = R"(
import QtQuick
import Quimo.Dev
Window {
    id: harness
    required property var services
    width: 1100; height: 760; visible: true; color: "#161618"
    DevScreen { objectName: "devScreen"; anchors.fill: parent; services: harness.services }
}
)";

void click(QQuickItem *button)
{
    QVERIFY(button);
    QMetaObject::invokeMethod(button, "clicked");
}

} // namespace

class TestDevScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(recordWarnings);
        KeychainWrapper::setBackend(std::make_shared<MemoryKeychainBackend>());
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        KeychainWrapper::setBackend(nullptr);
    }
    void init() { g_warnings.clear(); }

    void sections_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("shows");
        QTest::newRow("arrival queue") << "arrivalQueue" << "devBannerCard";
        QTest::newRow("mocks") << "mocks" << "open_mock";
        QTest::newRow("answer cards") << "notificationDisplay" << "galleryCard";
    }
    void sections()
    {
        QFETCH(QString, section);
        QFETCH(QString, shows);
        TempHome home;
        QQmlEngine engine;
        installAnswerViews(engine);
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, nullptr, &window);
        QVERIFY(window);
        // The tab opens on the arrival queue: every banner sample's card.
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("devBannerCard")).size(), int(bannerSamples().size()));
        QVERIFY(!itemsNamed(window, QStringLiteral("devQueueTray")).isEmpty());
        click(itemsNamed(window, QStringLiteral("section_") + section).value(0));
        QTRY_VERIFY(!itemsNamed(window, shows).isEmpty());
        if (section != QStringLiteral("arrivalQueue"))
            QVERIFY(itemsNamed(window, QStringLiteral("devBannerCard")).isEmpty());
        saveScreenshot(window, QStringLiteral("dev-") + section);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Previous on the first example shows the last; next on the last, the first.
    void galleryCyclesAndWraps()
    {
        QQmlEngine engine;
        installAnswerViews(engine);
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, nullptr, &window);
        QVERIFY(window);
        click(itemsNamed(window, QStringLiteral("section_notificationDisplay")).value(0));
        QQuickItem *counter = nullptr;
        QTRY_VERIFY((counter = itemsNamed(window, QStringLiteral("exampleCounter")).value(0)));
        const QString first = counter->property("text").toString();
        QVERIFY(first.startsWith(QStringLiteral("EXAMPLE 1 OF ")));
        const QString count = first.mid(QStringLiteral("EXAMPLE 1 OF ").size());
        QMetaObject::invokeMethod(itemsNamed(window, QStringLiteral("previousExample")).value(0), "activate");
        QCOMPARE(counter->property("text").toString(), QStringLiteral("EXAMPLE %1 OF %1").arg(count));
        QMetaObject::invokeMethod(itemsNamed(window, QStringLiteral("nextExample")).value(0), "activate");
        QCOMPARE(counter->property("text").toString(), first);
        QMetaObject::invokeMethod(itemsNamed(window, QStringLiteral("nextExample")).value(0), "activate");
        QCOMPARE(counter->property("text").toString(), QStringLiteral("EXAMPLE 2 OF %1").arg(count));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The mock window opens once and is brought forward after; each flow
    // button replaces its flow's window with a fresh one; closing a window
    // lets it go. The flows run in preview mode and write nothing.
    void previewWindows()
    {
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        QQmlEngine engine;
        installAnswerViews(engine);
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, &settings, &window);
        QVERIFY(window);
        click(itemsNamed(window, QStringLiteral("section_mocks")).value(0));
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("open_mock")).isEmpty());
        auto *windows = engine.singletonInstance<devui::DevWindows *>(qmlTypeId("Quimo.Dev", 1, 0, "DevWindows"));
        QVERIFY(windows);

        click(itemsNamed(window, QStringLiteral("open_mock")).value(0));
        QPointer<QObject> mock = windows->window(QStringLiteral("mock"));
        QVERIFY(mock);
        click(itemsNamed(window, QStringLiteral("open_mock")).value(0));
        QCOMPARE(windows->window(QStringLiteral("mock")), mock.data());
        auto *mockWindow = qobject_cast<QQuickWindow *>(mock.data());
        QCOMPARE(mockWindow->size(), QSize(1100, 700));
        QCOMPARE(mockWindow->minimumSize(), mockWindow->maximumSize());
        QTRY_VERIFY(!itemsNamed(mockWindow, QStringLiteral("choiceCards")).isEmpty());
        saveScreenshot(mockWindow, QStringLiteral("dev-onboarding-mock"));

        for (const QString kind : {"onboarding", "continuation"}) {
            click(itemsNamed(window, QStringLiteral("open_") + kind).value(0));
            QPointer<QObject> firstRun = windows->window(kind);
            QVERIFY(firstRun);
            click(itemsNamed(window, QStringLiteral("open_") + kind).value(0));
            QTRY_VERIFY(!firstRun);
            QPointer<QObject> second = windows->window(kind);
            QVERIFY(second);
            auto *flowWindow = qobject_cast<QQuickWindow *>(second.data());
            QTRY_VERIFY(!itemsNamed(flowWindow, QStringLiteral("previewContent")).isEmpty());
            saveScreenshot(flowWindow, QStringLiteral("dev-") + kind);
            flowWindow->close();
            QTRY_VERIFY(!second);
            QVERIFY(!windows->window(kind));
        }
        mockWindow->close();
        QTRY_VERIFY(!mock);
        // The previews write nothing: onboarding stays as it was.
        QVERIFY(!settings.onboardingComplete());
        QVERIFY(!settings.alphaContinuationSeen());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestDevScreen)
#include "tst_devscreen.moc"
