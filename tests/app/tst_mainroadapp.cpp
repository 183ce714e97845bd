// The whole application object over a temporary home, offscreen, with the
// fake hosted service in the same process: a file lands in ~/Downloads, the
// real banner panel shows it, the real sort agent asks the service, the file
// is moved and recorded, and the user clicks the banner's controls.

#include "AppRoads.h"
#include "arrival/EngineTestAccess.h"
#include "files/FilesFixture.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"
#include "support/fakeservice/ServiceTestBed.h"
#include "ui/BuilderPlans.h"

#include "app/QmlModules.h"
#include "app/QuimoApplication.h"

#include "arrival/NotificationEngine.h"
#include "core/NotificationCenter.h"
#include "files/FileManagerSortRequest.h"
#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/Template.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStore.h"
#include "service/ContextEstimator.h"
#include "core/NotificationCenter.h"
#include "ui/projects/ProjectsScreenModel.h"
#include "store/SettingsManager.h"
#include "ui/banner/BannerModel.h"
#include "ui/content/PreparationStatusModel.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/banner/QueueDrag.h"
#include "ui/dragcopy/FileCopyDrag.h"

#include <QQmlApplicationEngine>
#include <memory>

#include <sys/stat.h>
#include <QDropEvent>
#include <QTemporaryDir>
#include <QMimeData>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>


using namespace quimo;
using namespace quimo::test;


class TestMainRoadApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceTestBed> m_bed;
    LogCapture m_log;
    std::unique_ptr<QuimoApplication> m_app;
    std::vector<std::unique_ptr<ModelContext>> m_readers;

    QString H(const QString &relative) const { return m_bed->home.home() + u'/' + relative; }

    void script(const QList<std::pair<FakeReply, FakeReply>> &rounds) { scriptSort(*m_bed->service, rounds); }

    int sortRequests() const
    {
        return m_bed->service->requestCount(QStringLiteral("/v2/sort"))
            + m_bed->service->requestCount(QStringLiteral("/v2/sort/stream"));
    }

    // A browser's download: a partial file written in pieces, then renamed
    // to its final name.
    void download(const QString &name, const QByteArray &bytes)
    {
        const QString partial = H(QStringLiteral("Downloads/") + name + QStringLiteral(".crdownload"));
        {
            QFile f(partial);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes.left(bytes.size() / 2));
            f.flush();
            QTest::qWait(50);
            f.write(bytes.mid(bytes.size() / 2));
        }
        QVERIFY(QFile::rename(partial, H(QStringLiteral("Downloads/") + name)));
    }

    BannerModel *banner() { return m_app->bannerWindow().model(); }
    QString bannerState() { return banner() ? banner()->stateId() : QString(); }

    // A real click on the banner panel, on the first visible item of that name.
    bool click(const QString &objectName)
    {
        QQuickWindow *panel = m_app->bannerWindow().panel();
        if (!panel)
            return false;
        const QList<QQuickItem *> items = itemsNamed(panel, objectName);
        if (items.isEmpty())
            return false;
        QQuickItem *item = items.first();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(panel, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    std::vector<HistoryEntry> rows()
    {
        m_readers.push_back(*ModelContext::create(*m_app->operational().container()));
        return m_readers.back()->fetch<HistoryEntry>(FetchDescriptor()).value_or(std::vector<HistoryEntry>());
    }

    std::optional<HistoryEntry> rowFor(const QString &filename)
    {
        for (HistoryEntry &row : rows())
            if (row.filename() == filename)
                return row;
        return std::nullopt;
    }

    // The window's views, the ones made after the first frame included, load
    // and bind without a warning.
    // A click on the first visible item of that name in the main window.
    bool clickInWindow(const QString &objectName)
    {
        const QList<QQuickItem *> items = itemsNamed(m_app->mainWindow(), objectName);
        if (items.isEmpty())
            return false;
        QQuickItem *item = items.first();
        QTest::mouseClick(m_app->mainWindow(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }

    // One click on the first item of that name in the main window, as soon
    // as a person could make it: the item shown whole, taking clicks (a
    // builder button says so by `active`), and where the look before found
    // it (a step's panel still rising moves it). False, with nothing
    // clicked, when it never comes to that. (Not QTRY_VERIFY(clickInWindow(...)):
    // that evaluates its expression again after it held, clicking again.)
    bool clickInWindowWhenReachable(const QString &objectName, int ms = 10000)
    {
        QPointF last(-1, -1);
        auto reachable = [&] {
            const QList<QQuickItem *> items = itemsNamed(m_app->mainWindow(), objectName);
            QQuickItem *item = items.value(0);
            if (!item || !item->isEnabled())
                return false;
            if (const QVariant active = item->property("active"); active.isValid() && !active.toBool())
                return false;
            for (const QQuickItem *above = item; above; above = above->parentItem())
                if (!above->isVisible() || above->opacity() < 1)
                    return false;
            const QPointF now = item->mapToScene(QPointF(0, 0));
            const bool still = now == last;
            last = now;
            return still;
        };
        if (!QTest::qWaitFor(reachable, ms))
            return false;
        return clickInWindow(objectName);
    }

    static void failOnQmlWarnings()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(qrc|file):/.*\\.qml")));
    }

private slots:
    void initTestCase()
    {
        failOnQmlWarnings();
        m_bed = std::make_unique<ServiceTestBed>();
        mkdirs(H(QStringLiteral("Documents/Invoices")));
        prepareOnboardedDefaults(m_bed->home.home(), QStringLiteral("skip"));

        // As the process starts: the window's loading is begun before the
        // store opens, and the application makes its window with that engine.
        std::unique_ptr<QQmlApplicationEngine> window = QuimoApplication::beginLoadingWindow();
        const QQmlEngine *begun = window.get();
        auto container = ContainerFactory::makeContainer();
        QVERIFY(container);
        m_app = std::make_unique<QuimoApplication>(std::move(container), std::move(window));
        QSignalSpy started(m_app.get(), &QuimoApplication::started);
        QVERIFY(m_app->start());
        QVERIFY(m_app->mainWindow());
        QCOMPARE(qmlEngine(m_app->mainWindow()), begun);
        // The start-up work follows the first frame; the inbox is watched once
        // the recovery of interrupted moves is done.
        QVERIFY(started.wait(5000));
        QVERIFY(m_app->operational().didStartup());
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains(QStringLiteral("InboxWatcher: monitoring")), 5000);
        QVERIFY(m_log.contains(QStringLiteral("App: first frame shown")));
        // What the first frame left out is made after it.
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(m_app->mainWindow(), QStringLiteral("chatScreen")).isEmpty(), 10000);
        // It comes into view: its own entrance fade is not undone by the window's.
        QTRY_COMPARE(itemsNamed(m_app->mainWindow(), QStringLiteral("chatScreen")).first()->opacity(), 1.0);
        // With QUIMO_SCREENSHOTS set, the window on its chat tab is saved there to be looked at.
        if (!qEnvironmentVariableIsEmpty("QUIMO_SCREENSHOTS")) {
            QTest::qWait(500);
            m_app->mainWindow()->grabWindow().save(qEnvironmentVariable("QUIMO_SCREENSHOTS") + QStringLiteral("/app-chat.png"));
        }
        QVERIFY(m_app->mainWindow()->findChild<QObject *>(QStringLiteral("fileManagerSortSheet")));
        QVERIFY(m_app->bannerWindow().panel());
    }

    void init() { failOnQmlWarnings(); }

    void cleanupTestCase()
    {
        m_readers.clear();
        m_app.reset();
        m_bed.reset();
    }

    // Sorted by the service, then Undo on the result: the file is back in
    // the inbox, its history row is undone, and the banner offers it again.
    void undoFromResultPutsTheFileBackAndOffersItAgain()
    {
        const QString source = H(QStringLiteral("Downloads/invoice-2041.pdf"));
        const QString destination = H(QStringLiteral("Documents/Invoices/invoice-2041.pdf"));
        script({serviceRound(moveCall(QStringLiteral("m1"), source, destination)), serviceRound(respondCall(QStringLiteral("Filed it in Invoices.")))});

        download(QStringLiteral("invoice-2041.pdf"), QByteArray(4096, 'i'));
        QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("done-invoice-2041.pdf"), 15000);
        QVERIFY(QFileInfo::exists(destination));
        QVERIFY(!QFileInfo::exists(source));
        QVERIFY(sortRequests() >= 2);
        for (const RecordedRequest &r : m_bed->service->requests())
            if (r.path.startsWith(QStringLiteral("/v2/sort")))
                QVERIFY2(r.signatureChecked && r.signatureValid, qPrintable(r.path));
        std::optional<HistoryEntry> row = rowFor(QStringLiteral("invoice-2041.pdf"));
        QVERIFY(row);
        QVERIFY(!row->isUndone());

        QTRY_VERIFY_WITH_TIMEOUT(m_app->bannerWindow().hasFinishedSlideIn(), 3000);
        QVERIFY(click(QStringLiteral("pill_undo")));
        QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("awaiting-invoice-2041.pdf"), 10000);
        QVERIFY(QFileInfo::exists(source));
        QVERIFY(!QFileInfo::exists(destination));
        row = rowFor(QStringLiteral("invoice-2041.pdf"));
        QVERIFY(row);
        QVERIFY(row->isUndone());
        // Offered again, the sort controls are back on the card.
        QVERIFY(!banner()->arrivalPills().isEmpty());
        m_app->arrivalEngine().dismiss();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->arrivalEngine().banner().currentState() && !m_app->bannerWindow().isUp(), 5000);
    }

    // The service moves one file, then goes quiet; Stop ends the sort, the
    // completed move stays where it was put and in the history, and the file
    // is offered again where it lies.
    void stopDuringSlowSortKeepsCompletedMoves()
    {
        const QString source = H(QStringLiteral("Downloads/statement-07.pdf"));
        const QString destination = H(QStringLiteral("Documents/Invoices/statement-07.pdf"));
        script({serviceRound(moveCall(QStringLiteral("m1"), source, destination)), {FakeReply::stall(), FakeReply::stall()}});

        download(QStringLiteral("statement-07.pdf"), QByteArray(4096, 's'));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(destination), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(sortRequests() >= 2, 5000);
        QCOMPARE(bannerState(), QStringLiteral("processing-statement-07.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->bannerWindow().hasFinishedSlideIn(), 3000);

        QVERIFY(click(QStringLiteral("interruptButton")));
        QTRY_COMPARE_WITH_TIMEOUT(bannerState(), QStringLiteral("awaiting-statement-07.pdf"), 10000);
        QVERIFY(QFileInfo::exists(destination));
        QVERIFY(!QFileInfo::exists(source));
        const std::optional<HistoryEntry> row = rowFor(QStringLiteral("statement-07.pdf"));
        QVERIFY(row);
        QVERIFY(!row->isUndone());
    }

    // A file-manager hand-off held by the engine opens the sheet loaded after
    // the first frame, showing that request; cancelling closes it.
    void fileManagerHandOffOpensTheSheet()
    {
        auto *sheet = m_app->mainWindow()->findChild<QObject *>(QStringLiteral("fileManagerSortSheet"));
        QVERIFY(sheet);
        QVERIFY(!sheet->property("opened").toBool());
        const QString file = H(QStringLiteral("Documents/handed.pdf"));
        touch(file, "pdf");
        testAccess(m_app->arrivalEngine()).setPendingFileManagerSortRequest(FileManagerSortRequest{QUuid::createUuid(), {file}});
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *view = m_app->mainWindow()->findChild<QObject *>(QStringLiteral("fileManagerSortView"));
        QVERIFY(view);
        QCOMPARE(view->property("countText").toString(), QStringLiteral("1 file"));
        m_app->arrivalEngine().cancelFileManagerSortRequest();
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(QFile::exists(file));
    }

    // The window's first frame is made without its tooltip, which is put in
    // place right after it: a pointer resting on the version corner opens the
    // design's plain tooltip, not the style's own, which reads markup.
    void windowTooltipIsThePlainOne()
    {
        QQuickWindow *window = m_app->mainWindow();
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("versionButton")).isEmpty());
        QQuickItem *corner = itemsNamed(window, QStringLiteral("versionButton")).first();
        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
        QTest::mouseMove(window, corner->mapToScene(QPointF(corner->width() / 2, corner->height() / 2)).toPoint());
        const QString tip = QStringLiteral("What's new in this version");
        const auto shownTip = [&] { return shownText(window, tip); };
        QTRY_VERIFY(shownTip());
        QCOMPARE(shownTip()->objectName(), QStringLiteral("plainToolTipText"));
        QCOMPARE(shownTip()->property("textFormat").toInt(), 0); // Text.PlainText
        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
        QTRY_VERIFY(!shownTip());
    }

    // In the running window every switch goes through the one router: a
    // notice asking for a tab shows that tab's screen; while rule edits are
    // unsaved it is held and the window asks; a new chat hand-off brings the
    // chat screen up.
    void switchesGoThroughTheRouter()
    {
        QQuickWindow *window = m_app->mainWindow();
        mainui::MainRouter &router = m_app->router();
        QVERIFY(router.listening());
        // The sidebar's entries, made after the first frame, are there.
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("tab_bugReport")).isEmpty());
        NotificationCenter::instance().post(Notifications::menuOpenStash);
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("stashScreen")).isEmpty());
        QVERIFY(router.select(QStringLiteral("projects")));
        router.setHasUnsavedProjectRules(true);
        NotificationCenter::instance().post(Notifications::menuOpenStash);
        QCOMPARE(router.selectedTab(), QStringLiteral("projects"));
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("guardStay")).isEmpty());
        router.stay();
        router.setHasUnsavedProjectRules(false);
        QVERIFY(router.select(QStringLiteral("history")));
        // A surface left on a builder step: the hand-off opens on the empty chat.
        router.setChatSurfaceMode(QStringLiteral("projectBuilderStep2"));
        // Cleared at once, so that the chat screen has nothing to take over.
        EngineTestAccess{m_app->arrivalEngine()}.setPendingChatRequest(ChatRequest{});
        EngineTestAccess{m_app->arrivalEngine()}.setPendingChatRequest(std::nullopt);
        QCOMPARE(router.selectedTab(), QStringLiteral("chat"));
        QCOMPARE(router.chatSurfaceMode(), QStringLiteral("emptyChat"));
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("chatScreen")).isEmpty());
        auto *chat = itemsNamed(window, QStringLiteral("chatScreen")).first()->property("screen").value<QObject *>();
        QVERIFY(chat);
        QCOMPARE(chat->property("surfaceMode").toString(), QStringLiteral("emptyChat"));
    }

    // A file dropped on a screen goes through the gate to the arrival
    // engine's door, which moves it into the inbox; the sort is told what it
    // is, a folder named as a document having no extension.
    void droppedFileReachesTheInbox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("told");
        QTest::newRow("a file") << "dropped-notes.txt" << false << "Extension: .txt";
        QTest::newRow("a folder named as a PDF") << "dir.pdf" << true << "Extension: none";
    }
    void droppedFileReachesTheInbox()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, told);
        // A banner left up by an earlier test would hold the drop in the queue.
        m_app->arrivalEngine().dismiss();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->arrivalEngine().banner().currentState() && !m_app->bannerWindow().isUp(), 10000);
        QVERIFY(m_app->router().select(QStringLiteral("history")));
        const QString file = H(QStringLiteral("Documents/") + name);
        touch(folder ? file + QStringLiteral("/page.txt") : file, "notes");
        const qsizetype asked = m_bed->service->requests().size();
        QSignalSpy checked(&m_app->drops(), &mainui::DropIntake::checked);
        m_app->drops().take({QUrl::fromLocalFile(file)}, false);
        // The check may be over before take() returns.
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(checked.first().first().toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains(QStringLiteral("handleDroppedURLs: moved dropped file")), 10000);
        QVERIFY(QFileInfo::exists(H(QStringLiteral("Downloads/") + name)));
        // It arrives like any other file: the banner takes it up and the sort
        // is asked (the stand-in service has no answer scripted; the sort is
        // dismissed once asked).
        QTRY_VERIFY_WITH_TIMEOUT(bannerState().endsWith(u'-' + name), 10000);
        auto sortOf = [&] {
            const QList<RecordedRequest> requests = m_bed->service->requests().mid(asked);
            for (const RecordedRequest &request : requests)
                if (request.path.startsWith(QLatin1String("/v2/sort")) && request.body.contains(name.toUtf8()))
                    return request.body;
            return QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!sortOf().isEmpty(), 15000);
        QVERIFY2(sortOf().contains(told.toUtf8()), sortOf().constData());
        m_app->arrivalEngine().dismiss();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->arrivalEngine().banner().currentState() && !m_app->bannerWindow().isUp(), 10000);
        QVERIFY(m_app->router().select(QStringLiteral("chat")));
    }

    // Drops the window refuses, as a drag delivers them to it: a file of the
    // banner's waiting tray (its drag names a copy staged outside the
    // approved folders) is said to be waiting already, not to lie outside;
    // one of Quimo's own files dragged from its lists (a copy's drag) is left
    // filed, neither moved nor copied into the inbox; a long name is cut in the middle and the sentence around it kept whole.
    void refusedDropsSayWhyOnTheWindow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        QTest::addColumn<QSize>("windowSize");
        const QString longName = QStringLiteral("a-very-long-name-") + QString(160, u'B') + QStringLiteral("-end.pdf");
        // As the window opens, and as small as it gets.
        for (const QSize size : {QSize(1100, 700), QSize(700, 520)}) {
            const QString at = QStringLiteral(", %1x%2").arg(size.width()).arg(size.height());
            QTest::addRow("a waiting file from the tray%s", qPrintable(at))
                << QStringLiteral("tray") << QStringLiteral("e2.txt") << QStringLiteral("That file is already waiting to be sorted.")
                << QStringLiteral("That file is already waiting to be sorted.") << size;
            QTest::addRow("a filed file of Quimo's own%s", qPrintable(at))
                << QStringLiteral("own") << QStringLiteral("lease-2024.pdf") << QStringLiteral("\u201C\u2068lease-2024.pdf\u2069\u201D")
                << QStringLiteral(" is one of Quimo\u2019s own files: drag it to another program to hand out a copy.") << size;
            QTest::addRow("a long name outside%s", qPrintable(at))
                << QStringLiteral("outside") << longName << QStringLiteral("\u201C\u2068a-very-")
                << QStringLiteral("B-end.pdf\u2069\u201D is outside the folders Quimo may use. Add its folder in Settings first.")
                << size;
        }
    }
    void refusedDropsSayWhyOnTheWindow()
    {
        QFETCH(QString, from);
        QFETCH(QString, name);
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        QFETCH(QSize, windowSize);
        const bool waiting = from == QLatin1String("tray");
        const bool own = from == QLatin1String("own");
        QVERIFY(m_app->router().select(QStringLiteral("history")));
        QQuickWindow *window = m_app->mainWindow();
        QVERIFY(window);
        const QSize opened = window->size();
        window->resize(windowSize);
        QTRY_COMPARE(window->contentItem()->size(), QSizeF(windowSize));
        const auto restore = qScopeGuard([&] { window->resize(opened); });
        QTemporaryDir staging; // outside every approved folder
        // Quimo's own file is one filed inside an approved folder, dragged
        // from its lists as they drag it.
        const QString dragged = own ? H(QStringLiteral("Documents/Leases/") + name) : staging.filePath(name);
        touch(dragged, "x");
        std::unique_ptr<QMimeData> carried(own ? FileCopyDrag::payload(dragged) : new QMimeData);
        QMimeData &data = *carried;
        if (!own)
            data.setUrls({QUrl::fromLocalFile(dragged)});
        if (waiting) // a row's drag whose file has left the queue meanwhile names no file
            data.setData(QByteArray(QueueDrag::kQueueMimeType), QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
        QSignalSpy checked(&m_app->drops(), &mainui::DropIntake::checked);
        QQuickItem *target = itemsNamed(window, QStringLiteral("windowDrop"), false).value(0);
        QVERIFY(target);
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window, &drop);

        const auto said = [&] {
            const QQuickItem *pill = itemsNamed(window, QStringLiteral("dropMessage")).value(0);
            return pill && !pill->childItems().isEmpty() ? pill->childItems().first()->property("text").toString() : QString();
        };
        QTRY_VERIFY2(said().startsWith(starts), qPrintable(said()));
        QQuickItem *pill = itemsNamed(window, QStringLiteral("dropMessage")).first();
        QQuickItem *text = pill->childItems().first();
        const QString shown = said();
        QVERIFY2(shown.endsWith(ends), qPrintable(shown));
        QCOMPARE(shown.contains(QChar(0x2026)), from == QLatin1String("outside"));
        // As drawn: one line, whole within the pill, inside the window.
        QCOMPARE(text->property("lineCount").toInt(), 1);
        QVERIFY(!text->property("truncated").toBool());
        QVERIFY(text->property("contentWidth").toReal() <= text->width() + 0.5);
        QVERIFY(pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height())).right() <= window->width());
        saveScreenshot(window, QStringLiteral("drop refusal %1").arg(QTest::currentDataTag()));
        if (waiting || own) {
            // Nothing was taken: the waiting file waits where it is, once;
            // Quimo's own file stays filed, and no copy reaches the inbox.
            QCOMPARE(checked.count(), 0);
            QVERIFY(QFileInfo::exists(dragged));
        }
        if (own)
            QVERIFY(!QFileInfo::exists(H(QStringLiteral("Downloads/") + name)));
        QVERIFY(m_app->router().select(QStringLiteral("chat")));
    }

    // The header's preparation pill is made only while a preparation shows.
    void headerPreparationPillFollowsThePreparation()
    {
        QQuickWindow *window = m_app->mainWindow();
        auto *model = window->findChild<PreparationStatusModel *>();
        QVERIFY(model);
        auto pill = [window] { return window->findChild<QQuickItem *>(QStringLiteral("preparationIndicator")); };
        QVERIFY(!model->shown());
        QVERIFY(!pill());
        ContentPreparationProgress running;
        running.isInitialPreparation = true;
        running.phase = ContentPreparationProgress::Phase::processing;
        running.checked = 3;
        running.estimatedTotal = 10;
        model->setPreview(running);
        QTRY_VERIFY(pill() && pill()->isVisible());
        model->setPreview(std::nullopt);
        QTRY_VERIFY(!pill());
    }

    // The chat's "open project" notice brings the Projects tab up on that
    // project, with the list read from the application's own store.
    void openProjectNoticeOpensTheProjectsScreen()
    {
        mkdirs(H(QStringLiteral("Documents/Alpha")));
        mkdirs(H(QStringLiteral("Documents/Beta")));
        DataStore store(m_app->operational().container());
        QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Alpha"), QStringLiteral("#34D399"), H(QStringLiteral("Documents/Alpha")), {})));
        QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Beta"), QStringLiteral("#60A5FA"), H(QStringLiteral("Documents/Beta")), {})));
        const auto beta = QCoro::waitFor(store.projectId(QStringLiteral("Beta")));
        QVERIFY(beta && *beta);

        NotificationCenter::instance().post(QStringLiteral("quimo.openProject"), {{QStringLiteral("projectId"), **beta}});
        QQuickItem *screenItem = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(m_app->mainWindow(), QStringLiteral("projectsScreen")).isEmpty(), 10000);
        screenItem = itemsNamed(m_app->mainWindow(), QStringLiteral("projectsScreen")).first();
        auto *screen = screenItem->property("screen").value<projectsui::ProjectsScreenModel *>();
        QVERIFY(screen);
        QCOMPARE(screen->projectCount(), 2);
        QCOMPARE(screen->effectiveProjectId(), (**beta).toString(QUuid::WithoutBraces));
        QTRY_VERIFY(!itemsNamed(m_app->mainWindow(), QStringLiteral("projectRow")).isEmpty());

        // Back to the chat for the cases that follow.
        QVERIFY(m_app->router().select(QStringLiteral("chat")));
    }

    // The context estimate, once the main content is on screen: it walks the
    // approved folders, and follows the user's name, the about text and the
    // number of projects; a renamed project starts no run, so its new name
    // shows only with the next run.
    void contextEstimateFollowsSettingsAndProjects()
    {
        ContextEstimator &estimator = m_app->operational().contextEstimator();
        SettingsManager &settings = m_app->operational().settings();
        QTRY_VERIFY_WITH_TIMEOUT(estimator.folderTreeTokens() > 0, 5000);
        QTRY_VERIFY(estimator.subfolderCount(QStringLiteral("~/Documents")) > 0);
        QCOMPARE(estimator.memoryCount(), 0);

        const int persona = estimator.personaTokens();
        settings.setUserName(QStringLiteral("Margarethe Oberholzer-Lindqvist"));
        QTRY_VERIFY(estimator.personaTokens() > persona);

        DataStore store(m_app->operational().container());
        // The runs the earlier cases' projects started are all in first: one
        // of them publishing later would look like a run of this case.
        const auto stored = QCoro::waitFor(store.fetchProjectsForSorting());
        QVERIFY(stored);
        const int projects = int(stored->size());
        QTRY_COMPARE(estimator.projectCount(), projects);
        mkdirs(H(QStringLiteral("Documents/Gamma")));
        QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Gamma"), QStringLiteral("#34D399"),
                                                   H(QStringLiteral("Documents/Gamma")), {})));
        QTRY_COMPARE(estimator.projectCount(), projects + 1);
        QTRY_VERIFY(estimator.projectTokens() > 0);
        const int projectTokens = estimator.projectTokens();

        const auto gamma = QCoro::waitFor(store.projectId(QStringLiteral("Gamma")));
        QVERIFY(gamma && *gamma);
        QSignalSpy projectFigures(&estimator, &ContextEstimator::projectTokensChanged);
        QCoro::waitFor(store.updateProject(**gamma, QStringLiteral("Gamma Ray Spectroscopy Measurements 2026"),
                                           std::nullopt, std::nullopt));
        QTest::qWait(300);
        QVERIFY(projectFigures.isEmpty());
        QCOMPARE(estimator.projectTokens(), projectTokens);

        settings.setAboutText(QStringLiteral("I keep my invoices by year."));
        QTRY_VERIFY(estimator.projectTokens() > projectTokens);

        QCoro::waitFor(store.deleteProject(**gamma));
        QTRY_COMPARE(estimator.projectCount(), projects);
    }

    // The Help menu is made after the first frame, in the place of the item
    // that stood in for it there; its entries are made when it first opens,
    // and only once.
    void helpMenuHasItsEntriesWhenOpened()
    {
        auto *menu = m_app->mainWindow()->findChild<QObject *>(QStringLiteral("helpMenu"));
        QVERIFY(menu);
        auto *bar = m_app->mainWindow()->property("menuBar").value<QQuickItem *>();
        QVERIFY(bar);
        QCOMPARE(bar->property("count").toInt(), 1);
        QQuickItem *title = nullptr;
        QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, 0));
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Help"));
        QCOMPARE(title->property("menu").value<QObject *>(), menu);
        auto entries = [menu] {
            QStringList texts;
            const int count = menu->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                QQuickItem *item = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                texts << (item ? item->property("text").toString() : QStringLiteral("?"));
            }
            return texts;
        };
        const QStringList expected{QStringLiteral("Quimo Help"), QString(), QStringLiteral("Online User Guide")};
        for (int round = 0; round < 2; ++round) {
            QVERIFY(QMetaObject::invokeMethod(menu, "open"));
            QTRY_VERIFY(menu->property("opened").toBool());
            QCOMPARE(entries(), expected);
            QVERIFY(QMetaObject::invokeMethod(menu, "close"));
            QTRY_VERIFY(!menu->property("visible").toBool());
        }
    }

    // The Help menu by the keyboard alone: F10, as a desktop opens its menu
    // bar, or Alt+H opens it; Down chooses its first entry and Escape closes it.
    void helpMenuOpensByTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier);
        QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier);
    }
    void helpMenuOpensByTheKeyboard()
    {
        QFETCH(const int, key);
        QFETCH(const int, modifiers);
        QQuickWindow *window = m_app->mainWindow();
        auto *menu = window->findChild<QObject *>(QStringLiteral("helpMenu"));
        QVERIFY(menu);
        QVERIFY(!menu->property("visible").toBool());
        // Its shortcuts belong to the active window: a banner an earlier
        // test showed may have taken that place.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(menu->property("currentIndex").toInt(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    // With the main window filling the screen's top-left corner, the banner's
    // default corner moves below the window's menu bar, so that its dismiss
    // button never lies over the Help menu; a window elsewhere changes nothing.
    void bannerCornerKeepsClearOfTheMenuBar()
    {
        // A banner already up keeps the corner it was shown at: the default
        // corner is the next banner's.
        if (m_app->bannerWindow().isUp())
            m_app->bannerWindow().dismiss({});
        QTRY_VERIFY(!m_app->bannerWindow().panel() || !m_app->bannerWindow().panel()->isVisible());
        QQuickWindow *window = m_app->mainWindow();
        auto *bar = window->property("menuBar").value<QQuickItem *>();
        QVERIFY(bar && bar->height() > 0);
        const QRect area = window->screen()->availableGeometry();
        const QPoint before = window->position();
        window->setPosition(area.topLeft());
        QTRY_VERIFY((window->position() - area.topLeft()).manhattanLength() < 10); // where the window system puts it
        const QRectF barOnScreen = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).translated(window->position());
        const QRectF frame = m_app->bannerWindow().onscreenFrame();
        QVERIFY2(frame.top() >= barOnScreen.bottom(), qPrintable(QStringLiteral("%1 < %2").arg(frame.top()).arg(barOnScreen.bottom())));
        window->setPosition(area.topLeft() + QPoint(area.width() / 2, area.height() / 2));
        QTRY_VERIFY(window->position() != area.topLeft());
        QCOMPARE(m_app->bannerWindow().onscreenFrame().topLeft(), QPointF(area.topLeft()) + QPointF(14, 14));
        window->setPosition(before);
    }

    // From the projects screen the assistant designs a project on the chat
    // surface; saving it stores it with its template, makes the folders its
    // review called static and keeps the rules it showed.
    void designedProjectIsSaved()
    {
        QQuickWindow *window = m_app->mainWindow();
        auto scriptPass = [this](const char *pass, const json &body) {
            m_bed->service->script(QStringLiteral("/v2/project-builder/") + QLatin1String(pass), {FakeReply::json(200, body)});
        };
        scriptPass("folder_pass", builderMetrics({{"payload", studioFolderPass()}}));
        scriptPass("rules_pass", builderMetrics({{"payload", studioRulesPass()}}));
        scriptPass("apply", builderMetrics({{"draft", studioDraft(QStringLiteral("~/Documents/Studio"))}}));

        QVERIFY(m_app->router().select(QStringLiteral("projects")));
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("designWithAssistant")).isEmpty(), 10000);
        QVERIFY(clickInWindow(QStringLiteral("designWithAssistant")));
        QTRY_COMPARE(m_app->router().selectedTab(), QStringLiteral("chat"));
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("projectBuilderStep1")).isEmpty(), 10000);
        QVERIFY(itemsNamed(window, QStringLiteral("chatEmptyState")).isEmpty());
        itemsNamed(window, QStringLiteral("ideaEditor")).first()->setProperty("text", QStringLiteral("A small studio"));
        QVERIFY(clickInWindowWhenReachable(QStringLiteral("continueButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("projectBuilderStep4")).isEmpty(), 15000);
        if (!qEnvironmentVariableIsEmpty("QUIMO_SCREENSHOTS")) {
            QTest::qWait(500);
            window->grabWindow().save(qEnvironmentVariable("QUIMO_SCREENSHOTS") + QStringLiteral("/app-builder-review.png"));
        }
        QVERIFY(clickInWindow(QStringLiteral("saveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->router().chatSurfaceMode(), QStringLiteral("emptyChat"), 15000);
        // The save makes the project's folder, inside an approved folder
        // without asking, so that the project can receive files at once.
        QTRY_VERIFY(QFileInfo(H(QStringLiteral("Documents/Studio"))).isDir());
        m_readers.push_back(*ModelContext::create(*m_app->operational().container()));
        const auto projects = m_readers.back()->fetch<Project>(FetchDescriptor()).value_or(std::vector<Project>());
        const auto studio = std::find_if(projects.begin(), projects.end(), [](const Project &p) { return p.name() == u"Studio"; });
        QVERIFY(studio != projects.end());
        QCOMPARE(studio->rootPath(), QStringLiteral("~/Documents/Studio"));
        QCOMPARE(studio->templates().size(), 1u);
        QVERIFY(QFileInfo(H(QStringLiteral("Documents/Studio/Clients"))).isDir());
        QVERIFY(QFileInfo(H(QStringLiteral("Documents/Studio/Archive"))).isDir());
        QVERIFY(!studio->rules().empty());
    }

    // From the chat's set-up-project flow the typed words go to the Project
    // Builder: its first step opens with them on the chat surface, and its
    // folder pass asks the service about exactly those words.
    void chatHandsItsWordsToTheBuilder()
    {
        QQuickWindow *window = m_app->mainWindow();
        auto &router = m_app->router();
        m_bed->service->script(QStringLiteral("/v2/project-builder/folder_pass"), {FakeReply::json(500, json{{"error", "busy"}})});
        const QString words = QStringLiteral("Wedding shoots, one folder a couple");

        QVERIFY(router.select(QStringLiteral("chat")));
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("chatScreen")).isEmpty(), 10000);
        auto *chat = itemsNamed(window, QStringLiteral("chatScreen")).first()->property("screen").value<QObject *>();
        QVERIFY(chat);
        QVERIFY(QMetaObject::invokeMethod(chat, "enterFlow", Q_ARG(QString, QStringLiteral("setUpProject"))));
        chat->setProperty("messageText", words);
        // Clicked again until it lands: the flow panel rises into place first.
        QTRY_VERIFY_WITH_TIMEOUT(router.chatSurfaceMode() == u"projectBuilderStep1"
                                     || (clickInWindow(QStringLiteral("designWithBuilder")), false),
                                 10000);
        QCOMPARE(router.selectedTab(), QStringLiteral("chat"));
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("ideaEditor")).isEmpty(), 10000);
        QCOMPARE(itemsNamed(window, QStringLiteral("ideaEditor")).first()->property("text").toString(), words);
        QCOMPARE(chat->property("messageText").toString(), QString());

        // The newest folder pass: an earlier test designed a project too.
        auto folderPasses = [this] {
            QList<json> bodies;
            for (const RecordedRequest &r : m_bed->service->requests())
                if (r.path == u"/v2/project-builder/folder_pass")
                    bodies << json::parse(r.body.toStdString(), nullptr, false);
            return bodies;
        };
        const qsizetype before = folderPasses().size();
        QVERIFY(clickInWindowWhenReachable(QStringLiteral("continueButton")));
        QTRY_VERIFY_WITH_TIMEOUT(folderPasses().size() > before, 10000);
        QCOMPARE(folderPasses().last().value("idea", std::string()), words.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!itemsNamed(window, QStringLiteral("errorRow")).isEmpty()
                                     && itemsNamed(window, QStringLiteral("errorRow")).first()->isVisible(),
                                 10000);
        QVERIFY(clickInWindow(QStringLiteral("backToChat")));
        QTRY_COMPARE(router.chatSurfaceMode(), QStringLiteral("emptyChat"));
    }
};

QTEST_MAIN(TestMainRoadApp)
#include "tst_mainroadapp.moc"
