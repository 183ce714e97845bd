// The whole product as a newcomer meets it, over a fresh temporary home with
// the fake hosted service: the first-run flow, a setting changed on the
// Settings screen, a first download sorted by the service, that sort undone
// from the History screen by a click, then the application quit and the real
// program started again on the same home, which keeps all of it.

#include "AppRoads.h"
#include "files/FilesFixture.h"
#include "support/BuildTree.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "app/QuimoApplication.h"

#include "core/UserDefaults.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "store/SettingsManager.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <csignal>

using namespace quimo;
using namespace quimo::test;

namespace {

QString arrivalMode(UserDefaults &defaults)
{
    return defaults.value(QStringLiteral("quimo.arrival.mode")).toString();
}

// Where the middle of the item rests once it stays put: on a slow machine a
// screen is still sliding in when its items first exist, and a pointer put
// where an item was lands beside it. A single still frame is not rest (a busy
// machine draws none for a while): the item must stay put for several looks.
QPoint restingCentre(QQuickItem *shown)
{
    const QPointer<QQuickItem> item(shown);
    const auto centreOf = [item] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    QPointF centre = centreOf();
    int still = 0;
    for (int tries = 0; tries < 100 && still < 3 && item; ++tries) {
        QTest::qWait(50);
        if (!item)
            break; // made afresh meanwhile: the caller finds it gone
        const QPointF now = centreOf();
        still = now == centre ? still + 1 : 0;
        centre = now;
    }
    return centre.toPoint();
}

// A real click in the middle of the item once it rests. The pointer gets
// there first, as a hand's does, so that what shows under a hovering pointer
// (a row's buttons) is shown and takes the click.
void click(QQuickWindow *window, QQuickItem *shown)
{
    const QPointer<QQuickItem> item(shown);
    const QPoint at = restingCentre(item);
    QVERIFY2(item, "the item to click was made afresh while it settled");
    QTest::mouseMove(window, at);
    QTRY_VERIFY_WITH_TIMEOUT(item && item->isVisible() && item->isEnabled(), 10000);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
}

QQuickItem *first(QQuickWindow *window, const QString &name)
{
    const QList<QQuickItem *> items = itemsNamed(window, name);
    return items.isEmpty() ? nullptr : items.first();
}

// The segment of a segmented control that stands for `option`.
QQuickItem *segment(QQuickItem *control, const QString &option)
{
    // Segments made by a repeater are items of the tree, not object children.
    QList<QQuickItem *> pending = control->childItems();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->property("modelData").toString() == option && item->property("isSelected").isValid())
            return item;
        pending << item->childItems();
    }
    return nullptr;
}

// Scrolls the screen's Flickable named `scroll` until `item` is in view.
void scrollIntoView(QQuickWindow *window, const QString &scroll, QQuickItem *item)
{
    QQuickItem *flickable = first(window, scroll);
    if (!flickable)
        return;
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (!content)
        return;
    const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal visibleHeight = flickable->height();
    const qreal maximum = qMax<qreal>(0, flickable->property("contentHeight").toReal() - visibleHeight);
    flickable->setProperty("contentY", qBound<qreal>(0, y - visibleHeight / 3, maximum));
}

} // namespace

class TestWholeRoadApp : public QObject
{
    Q_OBJECT

private slots:
    void freshHomeToASortedFileAndBackAcrossARestart()
    {
        ServiceTestBed bed;
        LogCapture log;
        const QString home = bed.home.home();
        const QString source = home + QStringLiteral("/Downloads/invoice-88.pdf");
        const QString destination = home + QStringLiteral("/Documents/Invoices/invoice-88.pdf");
        mkdirs(home + QStringLiteral("/Downloads"));
        mkdirs(home + QStringLiteral("/Documents/Invoices"));
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), false);

        {
            const auto started = startApplication();
            QVERIFY(started);
            QuimoApplication &app = *started;
            QQuickWindow *window = app.mainWindow();
            window->resize(1100, 760);

            // The first-run flow, answered as its screens answer it.
            QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("welcomeStep")).isEmpty(), 10000);
            auto *flow = window->findChild<onboarding::OnboardingFlow *>(QStringLiteral("onboardingFlow"));
            QVERIFY(flow);
            answerFirstRun(*flow, home);
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("InboxWatcher: monitoring")), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(first(window, QStringLiteral("tab_settings")), 10000);
            // Onboarding leaves new files waiting for the user's word.
            QCOMPARE(arrivalMode(UserDefaults::standard()), QStringLiteral("wait"));

            // Settings, from the sidebar: new files are sorted without asking.
            click(window, first(window, QStringLiteral("tab_settings")));
            QQuickItem *skip = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(first(window, QStringLiteral("arrivalMode"))
                                         && (skip = segment(first(window, QStringLiteral("arrivalMode")), QStringLiteral("skip"))),
                                     10000);
            scrollIntoView(window, QStringLiteral("settingsScroll"), skip);
            QTest::qWait(50);
            click(window, skip);
            QTRY_COMPARE(arrivalMode(UserDefaults::standard()), QStringLiteral("skip"));

            // The first download, sorted by the service.
            scriptSort(*bed.service, {serviceRound(moveCall(QStringLiteral("m1"), source, destination)),
                                      serviceRound(respondCall(QStringLiteral("Filed it in Invoices.")))});
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'i'));
            file.close();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 20000);
            QVERIFY(!QFileInfo::exists(source));
            QTRY_VERIFY_WITH_TIMEOUT(app.bannerWindow().model()
                                         && app.bannerWindow().model()->stateId() == QStringLiteral("done-invoice-88.pdf"),
                                     10000);
            app.arrivalEngine().dismiss();
            // Should the returned file be offered again, the service files nothing.
            scriptSort(*bed.service, {serviceRound(respondCall(QStringLiteral("Left it.")))});

            // History, from the sidebar: the row of that sort, undone by its button.
            click(window, first(window, QStringLiteral("tab_history")));
            QQuickItem *row = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((row = first(window, QStringLiteral("historyRowName")))
                                         && row->property("text").toString().contains(QStringLiteral("invoice-88.pdf")),
                                     10000);
            QTest::mouseMove(window, restingCentre(row));
            // Undo is offered once the row has checked the file is still where the sort left it.
            QTRY_VERIFY_WITH_TIMEOUT(first(window, QStringLiteral("historyUndoButton"))
                                         && first(window, QStringLiteral("historyUndoButton"))->isEnabled(),
                                     10000);
            // The sort's backup is in the vault, and the button says so.
            QCOMPARE(first(window, QStringLiteral("historyUndoButton"))->property("help").toString(), QStringLiteral("Undo"));
            click(window, first(window, QStringLiteral("historyUndoButton")));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(source), 10000);
            QVERIFY(!QFileInfo::exists(destination));
            saveScreenshot(window, QStringLiteral("whole-road-history"));
            app.arrivalEngine().dismiss();
        } // quit

        // The real program on the same home: it opens on the main screens,
        // with the setting, the undone sort and the file where it was left.
        QProcess quimo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        quimo.setProcessEnvironment(env);
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        quimo.start(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += quimo.readAll()).contains("InboxWatcher: monitoring")
                                     || quimo.state() == QProcess::NotRunning,
                                 30000);
        ::kill(pid_t(quimo.processId()), SIGTERM);
        QVERIFY(quimo.waitForFinished(15000));
        output += quimo.readAll();
        QVERIFY2(output.contains("MainWindow: shows main"), output.constData());
        QVERIFY2(!output.contains(".qml:"), output.constData());
        QVERIFY(QFileInfo::exists(source));

        UserDefaults reread(home + QStringLiteral("/.config/Quimo/defaults.json"));
        SettingsManager later(reread);
        QVERIFY(later.onboardingComplete());
        QCOMPARE(arrivalMode(reread), QStringLiteral("skip"));
        QCOMPARE(later.inboxPaths(), QStringList{QStringLiteral("~/Downloads")});
        auto container = ContainerFactory::makeContainer();
        QVERIFY(container);
        auto context = ModelContext::create(*container);
        QVERIFY(context);
        const auto rows = (*context)->fetch<HistoryEntry>(FetchDescriptor()).value_or(std::vector<HistoryEntry>());
        const auto sorted = std::find_if(rows.begin(), rows.end(),
                                         [](const HistoryEntry &r) { return r.filename() == QStringLiteral("invoice-88.pdf"); });
        QVERIFY(sorted != rows.end());
        QVERIFY(sorted->isUndone());
    }
};

QTEST_MAIN(TestWholeRoadApp)
#include "tst_wholeroadapp.moc"
