/*
 * Runs the dashboard screen and its two lists, the recent activity and the inbox, against a
 * temporary home folder, a real record store and engine doors that only take notes. Before each
 * test a fresh home, store, settings and services are built, and they are taken down afterwards in
 * the reverse order, because the services hold plain pointers to the rest. Some tests drive a list
 * model directly. Others load the screen through a small QML window, find items by object name and
 * send real clicks, keys and drags. Both kinds then compare the model, the files on disk, the
 * saved records and the doors' notes. Warnings logged along the way are gathered in one shared
 * list, which the tests that draw the screen expect to be empty at their end.
 */
#include "../files/FilesFixture.h"
#include "support/PoolThreads.h"
#include "support/TempHome.h"

#include "arrival/EngineDoors.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/StoreFileServices.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/VaultRecord.h"
#include "store/SettingsManager.h"
#include "ui/dashboard/DashboardModel.h"
#include "ui/dashboard/DashboardServices.h"
#include "arrival/InboxWatchStatus.h"
#include "files/ApprovedPath.h"

#include <cerrno>
#include "ui/dashboard/InboxListModel.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/banner/QuickLook.h"
#include "ui/history/HistoryListModel.h"
#include "ui/history/HistoryRowText.h"
#include "ui/history/HistoryUndo.h"

#include "ScreenWindow.h"
#include "support/QuickItems.h"

#include <QDirIterator>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// These modules are linked in statically. Without the import, nothing refers to a plugin's
// symbols, the linker can drop it, and the QML import of that module then fails at run time. A
// screen that starts importing another static module needs a line here too.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_HistoryPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;

namespace {

// Records what the inbox card hands the engine.
class RecordingDoors final : public ScreenDoor, public StashDoor
{
public:
    // Both lists hold one string per call, the path and the extension joined by a bar, such as
    // "/home/x/Downloads/Report.PDF|pdf". One comparison with a one-element list thus proves the
    // path, the extension and that there was exactly one call.
    QStringList asked;
    QStringList stashed;
    StashDone stashDone; // the last Stash's, for the test to end it
    void handleDetectedFileFromDashboard(const DetectedFile &file) override { asked << file.path() + '|' + file.fileExtension; }
    void handleDroppedURLs(const QList<QUrl> &) override {}
    // Takes the callback without calling it and leaves the file where it is. A test therefore
    // decides whether the stash ends, and how, by calling stashDone itself. One that never calls
    // it sees the card as it looks while a stash is still under way.
    void stashFromInbox(const DetectedFile &file, StashDone done) override
    {
        stashed << file.path() + '|' + file.fileExtension;
        stashDone = std::move(done);
    }
    // Completes at once, so a caller that awaits it goes straight on. Nothing is noted here, so a
    // stash arriving this way would not show up in stashed.
    QCoro::Task<void> handleStashFileAndWait(DetectedFile) override { co_return; }
};

// A router that only notes what it is asked for.
class NoteRouter : public QObject
{
    Q_OBJECT
public:
    QStringList requested;
    // Q_INVOKABLE lets the QML screen call this by name on the plain QObject it is given as its
    // router. Returning true tells the caller that the request was taken.
    Q_INVOKABLE bool request(const QString &tab)
    {
        requested << tab;
        return true;
    }
};

// The dashboard in a window of its own, at the width asked for.
const char kHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Dashboard
    Window {
        id: w
        required property DashboardServices services
        property var router: null
        width: 980; height: 680; visible: true; color: "#161618"
        DashboardScreen { objectName: "dashboardScreen"; anchors.fill: parent; services: w.services; router: w.router }
    })";

// Gives a file a fixed age so that the inbox order does not depend on how fast the test creates
// files. lutimes sets the times of a link itself and not those of its target. A failed check
// returns from this helper alone, marking the test failed while the caller runs on to its next
// check.
void setModified(const QString &path, qint64 seconds)
{
    // The first entry is the access time and the second the modification time, each in whole
    // seconds with no microseconds.
    const struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    QVERIFY(::lutimes(QFile::encodeName(path).constData(), times) == 0);
}

} // namespace

// The members are shared by all tests but rebuilt around each one by init() and cleanup(), so no
// test may count on what another left behind. A test that swaps one of the service pointers for a
// local object has to put the pointer back before that object goes.
class TestDashboardScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Shared ownership, since the history services, the dashboard services and a running undo each
    // keep the container as well. Resetting it here closes the store only once those have let go
    // of it.
    std::shared_ptr<ModelContainer> m_container;
    std::unique_ptr<SettingsManager> m_settings;
    std::unique_ptr<HistoryScreenServices> m_history;
    std::unique_ptr<DashboardServices> m_services;
    // One object plays three parts: the screen door of the history services, and both the screen
    // door and the stash door of the dashboard services. It is held by value, so it outlives the
    // services that point to it, and its lists are emptied in init().
    RecordingDoors m_doors;
    // The home folder of the current test, without a trailing slash, so that paths are formed as h
    // + "/Downloads".
    QString h;
    // Folders the screen asked to have opened, in order, as full paths and not in the "~" form
    // that the settings use.
    QStringList m_opened;

    // Adds a varied batch to the store with "Statement 0" the newest and each next record ten
    // minutes older. Seven records thus reach back one hour from the newest. The save at the end
    // is what makes them visible to lists that follow the store.
    void addRecords(int count, Instant newest)
    {
        ModelContext &context = m_container->mainContext();
        // The actions take turns, so every fourth record, counting 3, 7, 11 and so on, is a trash.
        // A test that looks for its own trash record through onlyTrashRecord() should not call
        // this with four records or more, or these would be found as well.
        const HistoryAction actions[] = {HistoryAction::move, HistoryAction::rename, HistoryAction::makeFolder, HistoryAction::trash};
        for (int i = 0; i < count; ++i) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("Statement %1 for the quarterly review.pdf").arg(i);
            init.fileExtension = QStringLiteral("pdf");
            init.sourcePath = QStringLiteral("~/Downloads");
            init.destinationPath = QStringLiteral("~/Documents/Finance/Statements");
            // The triggers cycle through the values 0 to 7, independently of the action, so a
            // batch of eight or more uses each of those eight once or more.
            init.trigger = RoutingTrigger(i % 8);
            init.action = actions[i % 4];
            init.ruleType = QStringLiteral("chat_transaction");
            init.originalFilename = QStringLiteral("scan_%1.pdf").arg(i);
            // Marks records 4, 13, 22 and so on as taken back. A batch of seven therefore holds
            // one undone record, and a batch of three or fewer none. That leaves records 0 and 1
            // free for tests that change them.
            init.isUndone = i % 9 == 4;
            init.timestamp = newest.addSeconds(-qint64(i) * 600);
            init.projectName = QStringLiteral("Finance");
            init.projectColor = QStringLiteral("#22C55E");
            context.insert(HistoryEntry(init));
        }
        QVERIFY(context.save());
    }

    // Records newer than any added before, "<name> 0.pdf" the newest.
    void addNewer(int count, const QString &name = QStringLiteral("Newer"))
    {
        // Unlike addRecords(), this stamps the records from the current time, one second apart. To
        // be sure they land on top, the tests give the earlier batch a start an hour in the past.
        ModelContext &context = m_container->mainContext();
        for (int i = 0; i < count; ++i) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("%1 %2.pdf").arg(name).arg(i);
            init.fileExtension = QStringLiteral("pdf");
            init.destinationPath = QStringLiteral("~/Documents/Finance/Statements");
            init.action = HistoryAction::move;
            // The clock is read anew for each record, but the whole second taken off per step
            // outweighs the time the loop needs, so the order stays 0, 1, 2 and so on from the
            // newest down.
            init.timestamp = Instant::now().addSeconds(-i);
            context.insert(HistoryEntry(init));
        }
        QVERIFY(context.save());
    }

    // Reads the names through the model's own index and role, as a view would, so the result is
    // the order of the rows and not that of the store.
    static QStringList namesOf(const HistoryListModel &model)
    {
        QStringList names;
        for (int row = 0; row < model.count(); ++row)
            names << model.data(model.index(row), HistoryListModel::FilenameRole).toString();
        return names;
    }

    // Loads the harness and hands back its root, which the caller must keep for as long as it uses
    // the window. The engine is declared before the root in each test, so the root is destroyed
    // first. On a failed load the window stays null, which is why every caller checks it before
    // anything else.
    std::unique_ptr<QObject> show(QQuickWindow **window, QQmlEngine &engine, NoteRouter *router = nullptr, int width = 980)
    {
        // The router and the width are set after loading, because the harness starts with no
        // router and a width of 980. The screen has to follow both through its bindings.
        auto root = showScreen(engine, kHarness, m_services.get(), window);
        if (*window) {
            (*window)->setProperty("router", QVariant::fromValue<QObject *>(router));
            (*window)->setWidth(width);
        }
        return root;
    }

    // The model the card itself uses, found by object name, as opposed to the separate
    // InboxListModel that some tests build for themselves.
    InboxListModel *inboxOf(QQuickWindow *window)
    {
        return window->findChild<InboxListModel *>(QStringLiteral("inboxModel"));
    }

    // Gives a value only for exactly one trash record. None, two or more, and a failed fetch all
    // give an empty result, so a test that expects no record relies on having caused at most one
    // trash itself.
    std::optional<HistoryEntry> onlyTrashRecord()
    {
        // Read through the main context, which outlives the record (its
        // vault record is read through it).
        FetchDescriptor trashes;
        // The action is matched by its stored text, "trash", and not by the enum value.
        trashes.predicate = Predicate::equal(QStringLiteral("action"), Value(QStringLiteral("trash")));
        auto rows = m_container->mainContext().fetch<HistoryEntry>(trashes);
        if (!rows || rows->size() != 1)
            return std::nullopt;
        return rows->front();
    }

private slots:
    // Installed once for the whole run, before the first init(), so that warnings from loading QML
    // are caught from the first test on. The handler that was there before is kept in g_previous.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }

    // The order matters. The temporary home comes first because everything after it reads or
    // writes beneath it. The folders are made before they are approved, and the defaults are
    // written before the SettingsManager that reads them is built.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        mkdirs(h + "/Downloads");
        mkdirs(h + "/Documents");
        approve({"~/Documents", "~/Downloads"});
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Downloads"}));
        // The blanks around the name are deliberate: screenDrawn() expects the dashboard to show
        // "Anna", so the trimming is tested along the way.
        UserDefaults::standard().setValue(QStringLiteral("userName"), QStringLiteral("  Anna "));
        StoreFileServices::install();
        // A store in a file, so a save goes through the real storage. The file sits in the
        // temporary directory and disappears with it.
        m_container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        m_settings = std::make_unique<SettingsManager>(UserDefaults::standard());
        m_history = std::make_unique<HistoryScreenServices>();
        // The history services are filled in before the dashboard services, which take a plain
        // pointer to them and do not own them.
        m_history->container = m_container;
        m_history->screenDoor = &m_doors;
        m_services = std::make_unique<DashboardServices>();
        m_services->container = m_container;
        m_services->historyServices = m_history.get();
        m_services->settings = m_settings.get();
        m_services->screenDoor = &m_doors;
        m_services->stashDoor = &m_doors;
        // Replaces opening a file manager with a note of the folder. The lambda captures the
        // fixture, which outlives the services that hold it.
        m_services->openFolder = [this](const QString &folder) { m_opened << folder; };
        m_doors.asked.clear();
        m_doors.stashed.clear();
        m_opened.clear();
    }
    // Takes things down from the users to the used: the dashboard services point to the history
    // services and the settings, all of them sit above the container, and the container's file
    // lies in the temporary home. The windows and models are gone already, as they are locals of
    // the tests.
    void cleanup()
    {
        m_services.reset();
        m_history.reset();
        m_settings.reset();
        m_container.reset();
        m_home.reset();
        // Emptied last, so that warnings raised while taking things down are not charged to the
        // next test.
        g_warnings.clear();
    }

    // ---- the screen drawn ------------------------------------------------------

    void screenDrawn_data()
    {
        // The counts are chosen around the limit of twenty rows: none, a few, and more than fit.
        // The narrow row repeats the full case at 560, below the width of 600 where the cards are
        // expected to stack.
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("inboxFiles");
        QTest::addColumn<int>("width");
        QTest::newRow("empty") << 0 << 0 << 980;
        QTest::newRow("typical") << 7 << 4 << 980;
        QTest::newRow("full") << 25 << 30 << 980;
        QTest::newRow("full, narrow") << 25 << 30 << 560;
    }
    void screenDrawn()
    {
        QFETCH(int, records);
        QFETCH(int, inboxFiles);
        QFETCH(int, width);
        // Everything is put in place before the window is shown, so these checks cover the first
        // load. Later changes to the store or folder have tests of their own.
        addRecords(records, Instant::now());
        for (int i = 0; i < inboxFiles; ++i)
            touch(h + QStringLiteral("/Downloads/Invoice-%1 from the landlord.pdf").arg(i));
        if (records > 0) {
            // Names are shown as they are, never read as markup (an image
            // tag would be loaded, and warn, if they were).
            const QString hostile = QStringLiteral("<img src=\"missing.png\"><b>bold</b>.pdf");
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = hostile;
            init.originalFilename = hostile;
            init.fileExtension = QStringLiteral("pdf");
            init.sourcePath = QStringLiteral("~/<img src=\"missing.png\">");
            init.destinationPath = QStringLiteral("~/Documents/<img src=\"missing.png\">/x");
            init.action = HistoryAction::rename;
            // Five seconds old, so this record lies among the top rows, right after "Statement 0",
            // which is stamped now. It is therefore among the names drawn even in the case with 25
            // records.
            init.timestamp = Instant::now().addSeconds(-5);
            m_container->mainContext().insert(HistoryEntry(init));
            QVERIFY(m_container->mainContext().save());
            touch(h + QStringLiteral("/Downloads/<img src=\"missing.png\">.pdf"));
        }
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        NoteRouter router;
        const auto root = show(&window, engine, &router, width);
        QVERIFY(window);
        if (records == 0)
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("activityEmpty")).isEmpty());
        else
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("historyRowName")).isEmpty());
        if (inboxFiles == 0)
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("inboxEmpty")).isEmpty());
        else
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("inboxRowName")).isEmpty());
        auto *recent = window->findChild<HistoryListModel *>(QStringLiteral("recentActivityModel"));
        QVERIFY(recent);
        // The extra name adds one record when there are any at all: 7 gives 8, 25 gives 26, which
        // is cut to 20, and 0 stays 0. The inbox count below works the same way, with 4 files
        // giving 5 and 30 giving 31, again cut to 20.
        QTRY_COMPARE(recent->count(), std::min(records + (records > 0), 20));
        QTRY_COMPARE(inboxOf(window)->count(), std::min(inboxFiles + (records > 0), 20));
        // The link to the History screen only over a list.
        QCOMPARE(itemsNamed(window, QStringLiteral("seeHistoryLink")).isEmpty(), records == 0);
        // Narrow: the two cards stacked; wide: side by side, the inbox 250 wide.
        QQuickItem *activity = itemsNamed(window, QStringLiteral("activityCard")).value(0);
        QQuickItem *inbox = itemsNamed(window, QStringLiteral("inboxCard")).value(0);
        QVERIFY(activity && inbox);
        if (width < 600) {
            // Polled, because the layout settles some time after the width is set. The comparisons
            // after it are made at once, as the cards have found their places by then.
            QTRY_VERIFY(inbox->y() > activity->y() + activity->height());
            QCOMPARE(inbox->width(), activity->width());
        } else {
            QTRY_COMPARE(inbox->width(), 250.0);
            QCOMPARE(inbox->y(), activity->y());
            QVERIFY(inbox->x() > activity->x() + activity->width());
        }
        auto *dashboard = window->findChild<DashboardModel *>(QStringLiteral("dashboardModel"));
        // The figures are computed after the screen is up, so the test waits for ready() before it
        // reads from the dashboard model.
        QTRY_VERIFY(dashboard->ready());
        QCOMPARE(dashboard->userName(), QStringLiteral("Anna"));
        // The tag becomes part of the file name, so "full, narrow" is saved as
        // "dashboard-full-narrow".
        saveScreenshot(window, "dashboard-" + QString::fromUtf8(QTest::currentDataTag()).replace(", ", "-"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void reclaimedFollowsTheStore()
    {
        // Seven records include one marked as undone, and a few may fall before the first of the
        // month. The starting figure is therefore read from the model and not assumed to be seven.
        addRecords(7, Instant::now());
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        auto *dashboard = window->findChild<DashboardModel *>(QStringLiteral("dashboardModel"));
        QTRY_VERIFY(dashboard->ready());
        const int before = dashboard->filesThisMonth();
        // A new record this month shows without anything else asking.
        addRecords(2, Instant::now());
        QTRY_COMPARE(dashboard->filesThisMonth(), before + 2);
        // Two files count as one minute, in whole numbers: with 7 files before, 9 files give 4
        // minutes, the half being dropped.
        QCOMPARE(dashboard->minutesReclaimed(), (before + 2) / 2);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void recentIsNewestFirst()
    {
        // Whatever order the History screen keeps, the newest twenty.
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("name"));
        // Name order would differ visibly, since as text "Statement 10" comes before "Statement
        // 2". The expected rows 0 to 19 can thus only come from sorting by time. The five oldest,
        // 20 to 24, must fall away.
        addRecords(25, Instant::now());
        HistoryListModel recent;
        // The limit is set before the services, so that the first load already knows it.
        recent.setLimit(20);
        recent.setServices(m_history.get());
        QTRY_COMPARE(recent.count(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(recent.data(recent.index(i), HistoryListModel::FilenameRole).toString(),
                     QStringLiteral("Statement %1 for the quarterly review.pdf").arg(i));
        QCOMPARE(recent.count(), 20);
    }

    // A save changes the newest records in place: the rows of the records
    // kept are the rows drawn before, moved to their records' places; the
    // list shows what a list read afresh shows.
    void recentRowsStayWithTheirRecords_data()
    {
        // Seven records are there at the start. Three newer ones make 10, taking one back leaves
        // 7, removing one leaves 6, and 25 newer ones fill all 20 places so that no old row
        // remains to be kept.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("keepsRows");
        QTest::addColumn<int>("rows");
        QTest::newRow("newer records on top") << "newer" << true << 10;
        QTest::newRow("a record taken back") << "undone" << true << 7;
        QTest::newRow("a record removed") << "removed" << true << 6;
        QTest::newRow("all twenty replaced") << "replaced" << false << 20;
    }
    void recentRowsStayWithTheirRecords()
    {
        QFETCH(QString, change);
        QFETCH(bool, keepsRows);
        QFETCH(int, rows);
        // An hour back, so that the records stamped with the current time by addNewer() land above
        // all seven.
        const Instant start = Instant::now().addSeconds(-3600);
        addRecords(7, start);
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        auto *recent = window->findChild<HistoryListModel *>(QStringLiteral("recentActivityModel"));
        QVERIFY(recent);
        QTRY_COMPARE(recent->count(), 7);
        // The names on screen, top to bottom, and the item that draws each:
        // the rows the list holds for its records and shows in its frame
        // (a row put by for reuse keeps its last place and index, unseen).
        const QList<QQuickItem *> lists = itemsNamed(window, QStringLiteral("recentActivityList"));
        QCOMPARE(lists.size(), 1);
        QQuickItem *list = lists.first();
        // Asks the list for the item at each index and does not search the item tree, which would
        // also turn up rows put by for reuse. Rows that are hidden or lie outside the list's frame
        // are left out, so the result can be shorter than the model.
        const auto drawn = [&] {
            QList<QQuickItem *> names;
            const QRectF frame = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            for (int i = 0; i < recent->count(); ++i) {
                QQuickItem *row = nullptr;
                // itemAtIndex is a method of the QML list, reachable only through the meta-object.
                // It gives null for a row that the list has not created, which the next check
                // allows for.
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
                if (!row || !row->isVisible() || !row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).intersects(frame))
                    continue;
                QList<QQuickItem *> name;
                collect(row, QStringLiteral("historyRowName"), name);
                if (!name.isEmpty())
                    names << name.first();
            }
            // Sorted by the place on screen and not by index, so that a row drawn in the wrong
            // place shows up as a wrong order of names.
            std::sort(names.begin(), names.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
            return names;
        };
        // The names are drawn between the direction marks U+2068 and U+2069, which keep a
        // right-to-left name from disturbing the text around it. They are taken off to compare
        // with the plain file name.
        const auto textOf = [](QQuickItem *item) { return item->property("text").toString().remove(QChar(0x2068)).remove(QChar(0x2069)); };
        QTRY_VERIFY(drawn().size() >= 3);
        // Remembers which item drew which name before the change. Comparing the pointers later
        // tells a row that was moved from one that was made anew with the same text.
        QHash<QString, QQuickItem *> before;
        for (QQuickItem *item : drawn())
            before.insert(textOf(item), item);
        // Watches from here on, after the first load. A reset would make the view throw away all
        // its rows, so even a list with the right contents fails if one occurs.
        QSignalSpy reset(recent, &QAbstractItemModel::modelReset);
        const QString record0 = QStringLiteral("Statement 0 for the quarterly review.pdf");
        ModelContext &context = m_container->mainContext();
        auto records = context.fetch<HistoryEntry>(FetchDescriptor{});
        QVERIFY(records);
        if (change == "newer" || change == "replaced") {
            addNewer(change == "newer" ? 3 : 25);
        } else {
            for (HistoryEntry &entry : *records) {
                // Record 0 is chosen because it is at the top and so certainly drawn, and
                // addRecords() does not mark it undone. The strike-out checked below can then only
                // come from this change.
                if (entry.filename() == record0 && change == "undone")
                    entry.setIsUndone(true);
                if (entry.filename() == QStringLiteral("Statement 1 for the quarterly review.pdf") && change == "removed")
                    context.remove(entry);
            }
            QVERIFY(context.save());
        }
        // A second model with the same limit reads the store from nothing. Its names are the
        // measure for the list that was changed in place, so the test need not work out the order
        // itself.
        HistoryListModel fresh;
        fresh.setLimit(20);
        fresh.setServices(m_history.get());
        QTRY_COMPARE(fresh.count(), rows);
        QStringList expected;
        for (int row = 0; row < fresh.count(); ++row)
            expected << fresh.data(fresh.index(row), HistoryListModel::FilenameRole).toString();
        const auto shownNames = [&] {
            QStringList out;
            for (QQuickItem *item : drawn())
                out << textOf(item);
            return out;
        };
        // The rows move into place over several frames, so the comparison is repeated until it
        // holds. Only as many expected names are taken as are on screen, and the check after it
        // makes sure that this is not an empty match.
        QTRY_COMPARE(shownNames(), expected.mid(0, shownNames().size()));
        QVERIFY(shownNames().size() >= 3);
        QCOMPARE(recent->count(), fresh.count());
        QCOMPARE(reset.size(), 0);
        for (QQuickItem *item : drawn()) {
            // A name that was not on screen before is passed over, since there is no earlier item
            // to compare it with. In the case where everything is replaced, no row is compared at
            // all.
            if (keepsRows && before.contains(textOf(item)))
                QCOMPARE(item, before.value(textOf(item)));
            // A record taken back is drawn struck through by the row that drew
            // it, once the row has been told, which may be a turn after its name.
            if (textOf(item) == record0)
                QTRY_COMPARE(item->property("font").value<QFont>().strikeOut(), change == "undone");
        }
        saveScreenshot(window, "dashboard-recent-" + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A long block of newer records comes in at the top a few rows a step,
    // the oldest first, so that each frame makes only a few rows: after every
    // step the list is the end of what a list read afresh shows, and after
    // the last, all of it.
    void newerRecordsComeInAFewRowsAStep_data()
    {
        QTest::addColumn<int>("newer");
        QTest::addColumn<int>("rowsPerStep");
        // The blocks are the sizes of the inserts in turn. 25 newer records are cut to 20, giving
        // six steps of 3 and one of 2. 10 newer above the 7 kept make 17, within the limit, giving
        // 4, 4 and 2. A step size of 0 means all in one insert.
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("a few, at once") << 2 << 3 << QList<int>{2};
        QTest::newRow("all twenty replaced, three a step") << 25 << 3 << QList<int>{3, 3, 3, 3, 3, 3, 2};
        QTest::newRow("above the rows kept") << 10 << 4 << QList<int>{4, 4, 2};
        QTest::newRow("no steps asked for") << 25 << 0 << QList<int>{20};
    }
    void newerRecordsComeInAFewRowsAStep()
    {
        QFETCH(int, newer);
        QFETCH(int, rowsPerStep);
        QFETCH(QList<int>, blocks);
        addRecords(7, Instant::now().addSeconds(-3600));
        HistoryListModel recent;
        recent.setLimit(20);
        recent.setRowsPerStep(rowsPerStep);
        recent.setServices(m_history.get());
        QTRY_COMPARE(recent.count(), 7);
        // Both spies are set up after the first seven rows are in, so that the loading itself is
        // not counted.
        QSignalSpy inserted(&recent, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&recent, &QAbstractItemModel::modelReset);
        addNewer(newer);
        HistoryListModel fresh;
        fresh.setLimit(20);
        fresh.setServices(m_history.get());
        // Seven is what was there before, so more than seven shows that the fresh list has read
        // the new records. Its names can then serve as the final order.
        QTRY_VERIFY(fresh.count() > 7);
        const QStringList expected = namesOf(fresh);
        // The first block comes with the save itself. Each later one waits for step(), so from
        // here on the test controls the pace and needs no more polling.
        QTRY_COMPARE(inserted.size(), 1);
        for (qsizetype step = 0; step < blocks.size(); ++step) {
            QCOMPARE(inserted.size(), step + 1);
            // rowsInserted carries the parent, the first row and the last row. The first must be
            // 0, as each block goes in at the top, and the last is inclusive, hence the 1 added to
            // get the size.
            const QList<QVariant> block = inserted.at(step);
            QCOMPARE(block.at(1).toInt(), 0);
            QCOMPARE(block.at(2).toInt() + 1, blocks.at(step));
            // The rows shown must be the tail of the final list. With 10 newer and 4 a step, the
            // first block makes 11 rows of 17, which must equal the expected names from index 6
            // on. With all twenty replaced, the first three rows stand alone, so the old ones must
            // be gone by then.
            QCOMPARE(namesOf(recent), expected.mid(expected.size() - recent.count()));
            QCOMPARE(recent.stepping(), step + 1 < blocks.size());
            // Called once more after the last block too. The count checked after the loop then
            // shows that a step with nothing waiting inserts nothing.
            recent.step();
        }
        QCOMPARE(inserted.size(), blocks.size());
        QCOMPARE(namesOf(recent), expected);
        QCOMPARE(reset.size(), 0);
    }

    // A save while newer rows still wait takes the rows shown as they are:
    // the list ends as a list read afresh, in order.
    void saveWhileStepping()
    {
        addRecords(7, Instant::now().addSeconds(-3600));
        HistoryListModel recent;
        recent.setLimit(20);
        recent.setRowsPerStep(3);
        recent.setServices(m_history.get());
        QTRY_COMPARE(recent.count(), 7);
        // Twelve newer rows at three a step: Newer 9 to 11 come in first, then the step brings
        // Newer 6 to 8, so Newer 6 is on top and Newer 0 to 5 still wait.
        addNewer(12);
        QTRY_VERIFY(recent.stepping());
        recent.step();
        QCOMPARE(namesOf(recent).first(), QStringLiteral("Newer 6.pdf"));
        // Four newer still: the six waiting and these four make a block of ten
        // above the rows kept, of which the oldest three come in at once.
        addNewer(4, QStringLiteral("Latest"));
        // The four Latest records carry stamps no older than that of Newer 3, so the three oldest
        // of the ten waiting are Newer 3, 4 and 5 whatever time passed between the two saves.
        QTRY_COMPARE(namesOf(recent).first(), QStringLiteral("Newer 3.pdf"));
        QVERIFY(recent.stepping());
        while (recent.stepping())
            recent.step();
        HistoryListModel fresh;
        fresh.setLimit(20);
        fresh.setServices(m_history.get());
        // There are 23 records by now, 7 and 12 and 4, so the limit also drops the three oldest
        // statements from both lists.
        QTRY_COMPARE(fresh.count(), 20);
        QCOMPARE(namesOf(recent), namesOf(fresh));
    }

    // The screen's links answer a click, and Tab reaches them for Return
    // and Space to press.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        // Zero is no key used here, so it can stand for the mouse. The other values are cast to
        // int because the column has that type, and are cast back when the key is sent.
        QTest::addColumn<int>("key"); // 0: clicked
        QTest::newRow("See History clicked") << "seeHistoryLink" << 0;
        QTest::newRow("See History by Return") << "seeHistoryLink" << int(Qt::Key_Return);
        QTest::newRow("See History by Space") << "seeHistoryLink" << int(Qt::Key_Space);
        QTest::newRow("the inbox folder clicked") << "inboxOpenFolder" << 0;
        QTest::newRow("the inbox folder by Return") << "inboxOpenFolder" << int(Qt::Key_Return);
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(int, key);
        // The link to the History screen is there only when the list has rows, so a few records
        // are needed for it to be found.
        addRecords(3, Instant::now());
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        NoteRouter router;
        const auto root = show(&window, engine, &router);
        QVERIFY(window);
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = itemsNamed(window, link).value(0)));
        if (key == 0) {
            QTest::mouseClick(window, Qt::LeftButton, {}, shown->mapToScene(QPointF(shown->width() / 2, shown->height() / 2)).toPoint());
        } else {
            // Key events reach the focused item only in an active window, so the window is
            // activated first. The click above needs no such step.
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window));
            // The item that takes the keys is not the link's own item but one named after it, such
            // as "seeHistoryLinkKeys".
            QQuickItem *keys = itemsNamed(window, link + QStringLiteral("Keys")).value(0);
            QVERIFY(keys);
            // Thirty presses are a bound, not an expected number. The loop ends as soon as the
            // focus arrives, and a link outside the tab order fails with a message and does not
            // loop for ever.
            for (int i = 0; i < 30 && !keys->hasActiveFocus(); ++i)
                QTest::keyClick(window, Qt::Key_Tab);
            QVERIFY2(keys->hasActiveFocus(), "Tab never reaches the link");
            QTest::keyClick(window, Qt::Key(key));
        }
        // Both lists are compared whole, so a press that acted twice fails as surely as one that
        // did nothing.
        if (link == QLatin1String("seeHistoryLink"))
            QCOMPARE(router.requested, QStringList{"history"});
        else
            QCOMPARE(m_opened, QStringList{h + "/Downloads"});
    }

    // ---- the inbox card's list --------------------------------------------------

    void inboxFollowsTheWatcher()
    {
        touch(h + "/Downloads/first.pdf");
        InboxListModel inbox;
        inbox.setServices(m_services.get());
        QTRY_VERIFY(inbox.ready());
        QCOMPARE(inbox.count(), 1);
        // A new file shows when a watcher reports it, and only then.
        touch(h + "/Downloads/second.txt");
        // A fixed wait, because the point is that nothing happens: polling for a count of 1 would
        // succeed at once and prove nothing.
        QTest::qWait(100);
        QCOMPARE(inbox.count(), 1);
        emit m_services->inboxChanged();
        QTRY_COMPARE(inbox.count(), 2);
        // And when files were moved.
        QFile::remove(h + "/Downloads/first.pdf");
        // The notice for moved files comes through the notification center and not through the
        // services' signal, so this covers the second of the two ways to a new listing.
        NotificationCenter::instance().post(QStringLiteral("QuimoFileChange"));
        QTRY_COMPARE(inbox.count(), 1);
        QCOMPARE(inbox.data(inbox.index(0), InboxListModel::NameRole).toString(), QStringLiteral("second.txt"));
    }

    // An inbox that is a link to a folder lists that folder's files, by
    // the paths they have there (which the sorts and moves take).
    void linkedInboxListsWhereItLeads()
    {
        const QString elsewhere = h + "/Data/Downloads";
        mkdirs(elsewhere);
        QVERIFY(QDir(h + "/Downloads").removeRecursively());
        QVERIFY(QFile::link(elsewhere, h + "/Downloads"));
        // The approval made in init() was given while this path was a real folder. It is recorded
        // again now that a link has taken the folder's place.
        ApprovedPath::recordGrant(QStringLiteral("~/Downloads"), UserDefaults::standard());
        touch(elsewhere + "/statement.pdf");
        InboxListModel inbox;
        inbox.setServices(m_services.get());
        QTRY_VERIFY(inbox.ready());
        QCOMPARE(inbox.count(), 1);
        // The path must start with the folder the link leads to. A path through "~/Downloads"
        // would name the same file but would not be the one expected here.
        QCOMPARE(inbox.data(inbox.index(0), InboxListModel::PathRole).toString(), elsewhere + "/statement.pdf");
    }

    void inboxDropsAnOvertakenListing()
    {
        touch(h + "/Downloads/old.pdf");
        // The first listing is held on its worker, before it reads the
        // folder, until a newer one has landed.
        QSemaphore entered;
        // The semaphores and the flag are declared before the model and the guard, so they still
        // exist while either of those is being taken down.
        QSemaphore release;
        std::atomic<bool> holding = true;
        // Called on a worker thread at the start of each listing. exchange() returns the old value
        // and clears it in one step, so exactly one listing is held, and the later refresh() runs
        // through freely.
        m_services->scanningOnWorker = [&](const QStringList &) {
            if (holding.exchange(false)) {
                entered.release();
                release.acquire();
            }
        };
        const test::EnoughPoolThreads threads; // the held listing keeps one
        // Even a failed check lets the held listing go, or it outlives the test.
        const auto released = qScopeGuard([&] {
            // On the normal path the listing has been released already, and a second permit that
            // nobody takes does no harm. The hook is cleared as well, because it refers to locals
            // of this function.
            release.release();
            m_services->scanningOnWorker = nullptr;
        });
        InboxListModel inbox;
        inbox.setServices(m_services.get());
        // Waits up to five seconds until the first listing is really inside the hook. Without
        // this, refresh() might start before it and be the one that is held.
        QVERIFY(entered.tryAcquire(1, 5000));
        touch(h + "/Downloads/new.pdf");
        inbox.refresh();
        QTRY_COMPARE(inbox.count(), 2);
        // The held listing now reads one file; it was overtaken and is dropped.
        QFile::remove(h + "/Downloads/new.pdf");
        release.release();
        // Time for the released listing to finish and hand over its result. If that were taken,
        // the count would fall to 1, as the folder now holds old.pdf alone.
        QTest::qWait(300);
        QCOMPARE(inbox.count(), 2);
    }

    void inboxFolders()
    {
        InboxListModel inbox;
        // An invalid value removes the stored path, and a SettingsManager built afterwards falls
        // back to "~/Downloads". The one made in init() has already seen the stored path, so a
        // fresh one is used.
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), QVariant());
        SettingsManager fresh(UserDefaults::standard());
        m_services->settings = &fresh;
        inbox.setServices(m_services.get());
        QCOMPARE(inbox.folders(), QStringList{"~/Downloads"});
        inbox.openInboxFolder();
        QCOMPARE(m_opened, QStringList{h + "/Downloads"});
        // With no inbox there is nothing to open, so the count of opened folders must stay at 1.
        // With two inboxes, the first one in the list is the one opened.
        fresh.setInboxPaths({});
        inbox.openInboxFolder();
        QCOMPARE(m_opened.size(), 1);
        fresh.setInboxPaths({"~/Documents", "~/Downloads"});
        QCOMPARE(inbox.folders(), (QStringList{"~/Documents", "~/Downloads"}));
        inbox.openInboxFolder();
        QCOMPARE(m_opened.last(), h + "/Documents");
        // The services must not go on pointing to the local settings, which are destroyed before
        // the model when this function ends.
        m_services->settings = m_settings.get();
    }

    // The card's header says "Watching" while every inbox is watched; an
    // inbox that is not watched (or was dropped at start) turns it to "Not
    // watching" and its line says why, as drawn, and back again once it is
    // watched.
    void cardSaysWhichInboxIsNotWatched()
    {
        InboxWatchStatus status;
        // The list gives each inbox as its shown form and its real path. Reports are then made
        // with the generation returned here and the inbox's place in the list, so 0 below means
        // "~/Downloads".
        const quint64 generation = status.reset({{QStringLiteral("~/Downloads"), h + "/Downloads"}});
        m_services->watchStatus = &status;
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        auto root = show(&window, engine);
        QVERIFY(window);
        // Looked up anew on each call, as a lambda, so that the test never holds on to an item the
        // screen may have replaced.
        const auto header = [&] { return itemsNamed(window, QStringLiteral("watchLine")).value(0); };
        const auto lines = [&] {
            QStringList texts;
            for (QQuickItem *line : itemsNamed(window, QStringLiteral("inboxFolderLine")))
                if (line->isVisible())
                    texts << line->property("text").toString();
            return texts;
        };
        QTRY_VERIFY(header());
        QCOMPARE(header()->property("text").toString(), QStringLiteral("Watching"));
        QCOMPARE(lines(), QStringList{"~/Downloads"});
        // ENOSPC is what inotify gives when the user's limit on watches is used up. It has nothing
        // to do with disk space here, which is why the expected line speaks of watched folders.
        status.watcherSays(generation, 0, ENOSPC);
        QTRY_COMPARE(header()->property("text").toString(), QStringLiteral("Not watching"));
        QCOMPARE(lines(), QStringList{"~/Downloads — not watched: this computer's limit on watched folders is reached "
                                      "(fs.inotify.max_user_watches)"});
        // An error of 0 means that the inbox is watched, and it clears the earlier reason.
        status.watcherSays(generation, 0, 0);
        QTRY_COMPARE(header()->property("text").toString(), QStringLiteral("Watching"));
        QCOMPARE(lines(), QStringList{"~/Downloads"});
        // An inbox the start-up dropped from the list is said the same way,
        // after the list's own.
        status.setDropped({QStringLiteral("/etc")});
        QTRY_COMPARE(header()->property("text").toString(), QStringLiteral("Not watching"));
        QCOMPARE(lines(), (QStringList{"~/Downloads", "/etc — not watched: it is not a personal folder"}));
        status.setDropped({});
        QTRY_COMPARE(header()->property("text").toString(), QStringLiteral("Watching"));
        QCOMPARE(lines(), QStringList{"~/Downloads"});
        m_services->watchStatus = nullptr;
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // ---- the inbox card's actions ------------------------------------------------

    void askAndStash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        // The extension is passed on in lower case while the path keeps its spelling. A name
        // without a dot counts as "file". The last name holds shell, markup and quote characters,
        // and all of them must arrive unchanged.
        QTest::newRow("with extension") << "Report.PDF" << "pdf";
        QTest::newRow("without extension") << "README" << "file";
        QTest::newRow("hostile") << "$(echo hi) <b>x&lt;'.Sh" << "sh";
    }
    void askAndStash()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        const QString path = touch(h + "/Downloads/" + name);
        InboxListModel inbox;
        inbox.setServices(m_services.get());
        QTRY_COMPARE(inbox.count(), 1);
        inbox.sortFile(0);
        QCOMPARE(m_doors.asked, QStringList{path + '|' + ext});
        // Ask leaves the row until a listing no longer finds the file.
        QCOMPARE(inbox.count(), 1);
        // The row goes at once, before the engine has answered. Here the door does nothing with
        // the file, so the next listing finds it again.
        inbox.stashFile(0);
        QCOMPARE(m_doors.stashed, QStringList{path + '|' + ext});
        QCOMPARE(inbox.count(), 0);
        // The engine declined: the file is still there and comes back.
        inbox.refresh();
        QTRY_COMPARE(inbox.count(), 1);
    }

    void trashThenUndo()
    {
        const QString path = h + "/Downloads/bank statement.pdf";
        touch(path, "the only copy");
        touch(h + "/Downloads/older.txt");
        // A date years back puts this file below the one just made, since the card lists the
        // newest first. Row 0 is then certain to be "bank statement.pdf".
        setModified(h + "/Downloads/older.txt", 1'600'000'000);
        InboxListModel inbox;
        inbox.setServices(m_services.get());
        QTRY_COMPARE(inbox.count(), 2);
        QCOMPARE(inbox.data(inbox.index(0), InboxListModel::PathRole).toString(), path);
        QSignalSpy finished(&inbox, &InboxListModel::trashFinished);
        inbox.trashFile(0);
        QTRY_COMPARE(finished.size(), 1);
        // The second argument of the signal is the file's new place in the Trash. It is empty when
        // the file was not moved, which trashRefused() relies on.
        const QString trashed = finished.at(0).at(1).toString();
        // The file is in the Trash, not in the inbox, and not on the card.
        QVERIFY(!trashed.isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(trashed.startsWith(h + "/.local/share/Trash/files/"));
        QCOMPARE(QFile(trashed).open(QIODevice::ReadOnly) ? "ok" : "missing", "ok");
        QTRY_COMPARE(inbox.count(), 1);
        // One history row, linked to a vault copy of the file.
        const auto entry = onlyTrashRecord();
        QVERIFY(entry);
        QCOMPARE(entry->filename(), QStringLiteral("bank statement.pdf"));
        QCOMPARE(entry->sourcePath(), QStringLiteral("~/Downloads"));
        QCOMPARE(entry->ruleType(), HistoryRowText::kInboxTrash);
        // The record is read through the entry and leads on to the vault's file name, which
        // pathOf() turns into a full path. The content is compared, so a copy that is empty or of
        // another file would not pass.
        const auto record = entry->vaultRecord();
        QVERIFY(record);
        const auto copy = VaultManager::pathOf(record->vaultFilename());
        QVERIFY(copy);
        QFile copied(*copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("the only copy"));
        // The History screen can take it back: the file returns to the inbox.
        const auto facts = HistoryRowText::undoFacts(*entry);
        QVERIFY(HistoryRowText::canUndoRecordedMove(facts));
        // Two facts about the same row: it can be undone, and this is done from what the record
        // holds and not through the journal.
        QVERIFY(!HistoryRowText::undoesThroughJournal(facts));
        std::optional<HistoryUndo::Outcome> outcome;
        QStringList ignored;
        // A coroutine lambda without captures, called on the spot. The lambda object itself is
        // gone after the call, while the coroutine may still be running, so everything it needs is
        // passed as parameters, which live on in its frame. The two pointers lead to locals, which
        // remain while the test waits for the outcome.
        [](std::shared_ptr<ModelContainer> c, QUuid id, QStringList *ignored,
           std::optional<HistoryUndo::Outcome> *out) -> QCoro::Task<void> {
            auto undoing = HistoryUndo::undo(c, id, false, 7, [ignored](const QString &n) { *ignored << n; });
            *out = co_await undoing;
        }(m_container, entry->id(), &ignored, &outcome);
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, HistoryUndo::Outcome::undone);
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("the only copy"));
        // The undo names the file it is about to bring back to the inbox, once. The name is that
        // of the file alone, without its folder.
        QCOMPARE(ignored, QStringList{"bank statement.pdf"});
        QVERIFY(onlyTrashRecord()->isUndone());
        // The card lists it again after the announcement.
        QTRY_COMPARE(inbox.count(), 2);
    }

    // A trash taken back from History: beside a file that took its name
    // meanwhile, never replacing it; out of the Trash while the Trash holds
    // it, its copy in the vault gone or not; refused, saying why, once both
    // are gone.
    void undoOfAnInboxTrash_data()
    {
        QTest::addColumn<QString>("since");
        QTest::newRow("a new file at its name") << "taken";
        QTest::newRow("its copy in the vault gone, the file still in the Trash") << "copyGone";
        QTest::newRow("its copy in the vault gone, and the Trash emptied") << "gone";
    }
    void undoOfAnInboxTrash()
    {
        QFETCH(QString, since);
        const QString path = touch(h + "/Downloads/notes", "old notes");
        InboxListModel inbox;
        inbox.setServices(m_services.get());
        QTRY_COMPARE(inbox.count(), 1);
        QSignalSpy finished(&inbox, &InboxListModel::trashFinished);
        inbox.trashFile(0);
        QTRY_COMPARE(finished.size(), 1);
        const auto entry = onlyTrashRecord();
        QVERIFY(entry);
        // After a trash, the entry's current path is the place in the Trash. A missing value
        // becomes an empty path, which the next check rejects.
        const QString inTrash = entry->currentFilePath().value_or(QString());
        QVERIFY(QFile::exists(inTrash));
        // Only the vault's copy is removed here. With "copyGone" the Trash still has the file, so
        // the undo can take it from there. With "gone" the Trash file goes too and no source is
        // left.
        if (since == "gone" || since == "copyGone")
            QVERIFY(QFile::remove(*VaultManager::pathOf(entry->vaultRecord()->vaultFilename())));
        if (since == "gone") {
            QVERIFY(QFile::remove(inTrash));
            const auto result = HistoryUndo::undoPlain(*m_container, entry->id(), 7);
            QCOMPARE(result.outcome, HistoryUndo::Outcome::failed);
            QCOMPARE(result.refusal, QStringLiteral("Not undone \u2014 its copy in the vault is gone"));
            QVERIFY(!QFile::exists(path));
            // A refused undo must leave the record as it was, so that the row does not claim a
            // return that did not happen.
            QVERIFY(!onlyTrashRecord()->isUndone());
            return;
        }
        if (since == "copyGone") {
            const auto result = HistoryUndo::undoPlain(*m_container, entry->id(), 7);
            QCOMPARE(result.outcome, HistoryUndo::Outcome::undone);
            QFile back(path);
            QVERIFY(back.open(QIODevice::ReadOnly));
            QCOMPARE(back.readAll(), QByteArray("old notes"));
            // The file left the Trash and was not copied out of it, so there are not two of them
            // afterwards.
            QVERIFY(!QFile::exists(inTrash));
            return;
        }
        touch(path, "new notes");
        const auto result = HistoryUndo::undoPlain(*m_container, entry->id(), 7);
        QCOMPARE(result.outcome, HistoryUndo::Outcome::undone);
        // The name is taken, so the returned file gets the next free one: "notes" becomes "notes
        // (1)". Both files are read below to make sure that neither was written over the other.
        QCOMPARE(result.returnedPath, h + "/Downloads/notes (1)");
        QFile now(path);
        QVERIFY(now.open(QIODevice::ReadOnly));
        QCOMPARE(now.readAll(), QByteArray("new notes"));
        QFile back(result.returnedPath);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("old notes"));
        // Taken back once only.
        QCOMPARE(HistoryUndo::undoPlain(*m_container, entry->id(), 7).outcome, HistoryUndo::Outcome::failed);
    }

    void trashRefused_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("file already gone") << "gone";
        QTest::newRow("replaced by a link") << "link";
        QTest::newRow("outside the permitted places") << "refused";
        // The store refuses every write: the file comes back out of the Trash.
        QTest::newRow("its record cannot be written") << "unrecorded";
    }
    void trashRefused()
    {
        QFETCH(QString, why);
        const QString path = touch(h + "/Downloads/a.pdf", "keep me");
        InboxListModel inbox;
        inbox.setServices(m_services.get());
        QTRY_COMPARE(inbox.count(), 1);
        // The file that has to survive. It is the listed file itself at first, and two of the
        // cases below set it to another one.
        QString target = path;
        if (why == "gone") {
            // The row was listed while the file was there, and the model is not told of the
            // change. That is how a file vanishing just before the click looks to the code.
            QFile::remove(path);
        } else if (why == "link") {
            touch(h + "/Documents/secret.txt", "secret");
            QFile::remove(path);
            // The listed name now leads to a file in another folder. Moving or copying what the
            // link leads to would lose or expose that file, so the content that counts is at the
            // target.
            QVERIFY(QFile::link(h + "/Documents/secret.txt", path));
            target = h + "/Documents/secret.txt";
        } else if (why == "unrecorded") {
            // A reported fault makes the store refuse writes from here on, while the list that was
            // already read stays as it is.
            m_container->health().report(QStringLiteral("damaged on purpose"));
        } else {
            // The inbox inside a protected place of the home folder.
            mkdirs(h + "/.ssh");
            target = touch(h + "/.ssh/id_key", "private");
            m_settings->setInboxPaths({"~/.ssh"});
            inbox.refresh();
            // Waits for the path and not for the count, which is 1 both before and after the inbox
            // is switched.
            QTRY_COMPARE(inbox.data(inbox.index(0), InboxListModel::PathRole).toString(), target);
        }
        QSignalSpy finished(&inbox, &InboxListModel::trashFinished);
        inbox.trashFile(0);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(finished.at(0).at(1).toString().isEmpty());
        QVERIFY2(inbox.notice().startsWith(QStringLiteral("Quimo couldn’t move ")), qPrintable(inbox.notice()));
        if (why == "unrecorded")
            QVERIFY2(inbox.notice().endsWith(QStringLiteral("so it was put back where it was.")), qPrintable(inbox.notice()));
        // Nothing went anywhere, nothing was recorded.
        if (why != "gone")
            QVERIFY(QFileInfo(target).isFile());
        QVERIFY(!onlyTrashRecord());
        // The Trash keeps two things for each file, the file itself under files and a note of its
        // origin under info. Both must be empty, or a trash taken back would leave an entry for a
        // file that is not there. Folders that were never made are accepted too.
        QVERIFY(!QDir(h + "/.local/share/Trash/files").exists() || QDir(h + "/.local/share/Trash/files").isEmpty());
        QVERIFY(!QDir(h + "/.local/share/Trash/info").exists() || QDir(h + "/.local/share/Trash/info").isEmpty());
        if (why == "unrecorded") {
            QFile kept(target);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("keep me"));
            // The copy for the vault must not stay behind either, when the record that would have
            // pointed to it could not be written.
            QVERIFY(QDir(h + "/.local/share/Quimo/Vault").isEmpty() || !QDir(h + "/.local/share/Quimo/Vault").exists());
        }
    }

    void spacePreviewsTheHoveredFile()
    {
        const QString path = touch(h + "/Downloads/preview me.txt", "words");
        QQmlEngine engine;
        installAnswerViews(engine); // the preview window's file icons
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("inboxRowName")).isEmpty());
        // QuickLook is a singleton of the engine, so this is the very object that the screen's
        // Space key acts on.
        auto *quickLook = engine.singletonInstance<QuickLook *>(qmlTypeId("Quimo.Banner", 1, 0, "QuickLook"));
        QVERIFY(quickLook);
        quickLook->setPreviewerServiceForTesting(QString());
        // Space does nothing before the pointer is on a row.
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(!quickLook->shown());
        QQuickItem *name = itemsNamed(window, QStringLiteral("inboxRowName")).value(0);
        // The row learns that the pointer is over it only from a move event, so the pointer is
        // really moved. Ten pixels in from the left lies on the name even if that is short.
        QTest::mouseMove(window, name->mapToScene(QPointF(10, name->height() / 2)).toPoint());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(quickLook->shown());
        QCOMPARE(quickLook->shownPath(), path);
        quickLook->close();
        // Off the row, Space previews nothing.
        QTest::mouseMove(window, QPoint(5, 5));
        QTest::keyClick(window, Qt::Key_Space);
        QTest::qWait(100);
        QVERIFY(!quickLook->shown());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // An action pressed by keyboard that takes its row out leaves the keyboard
    // on the row now in its place, or the one before, on the same action;
    // after Trash on the row's first action, so that a second Space trashes
    // no other file; with no row left, on the card's folder link.
    void keysStayOnTheInboxAfterARowGoes_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expectedControl");
        QTest::addColumn<int>("expectedRow"); // among the rows left
        // Each case traced: of three rows the first goes, and the former second is now row 0. When
        // the last of three goes, the row before it is row 1. When the middle one is trashed, the
        // former third is row 1, on Ask. For the only row, -1 means that no row is expected.
        QTest::newRow("stash, the next row") << 3 << 0 << "inboxStashButton" << "inboxStashButton" << 0;
        QTest::newRow("stash, the last row") << 3 << 2 << "inboxStashButton" << "inboxStashButton" << 1;
        QTest::newRow("trash, the next row") << 3 << 1 << "inboxTrashButton" << "inboxAskButton" << 1;
        QTest::newRow("trash, the only row") << 1 << 0 << "inboxTrashButton" << "inboxOpenFolderKeys" << -1;
    }
    void keysStayOnTheInboxAfterARowGoes()
    {
        QFETCH(int, files);
        QFETCH(int, row);
        QFETCH(QString, action);
        QFETCH(QString, expectedControl);
        QFETCH(int, expectedRow);
        QStringList names;
        for (int i = 0; i < files; ++i) {
            names << QStringLiteral("file %1.txt").arg(i);
            touch(h + "/Downloads/" + names.last());
            // Each file is 100 seconds older than the one before, so "file 0.txt" comes first.
            // Files made in one go could otherwise share a time and leave the order open.
            setModified(h + "/Downloads/" + names.last(), 1'600'000'000 - i * 100);
        }
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), qsizetype(files));
        // The rows' order, as the card lists them.
        InboxListModel *inbox = inboxOf(window);
        names.clear();
        for (int i = 0; i < inbox->count(); ++i)
            names << QFileInfo(inbox->data(inbox->index(i), InboxListModel::PathRole).toString()).fileName();
        // Climbs from a control through its parents to the first item with a "path" property,
        // which is the row, and gives that row's name. For a control outside the rows the result
        // is empty.
        const auto rowOf = [](QQuickItem *control) {
            for (QQuickItem *at = control; at; at = at->parentItem())
                if (at->property("path").isValid())
                    return at->property("name").toString();
            return QString();
        };
        QQuickItem *pressed = nullptr;
        for (QQuickItem *button : itemsNamed(window, action))
            if (rowOf(button) == names[row])
                pressed = button;
        QVERIFY(pressed);
        // Focus is given with the reason Tab, as if reached by keyboard, so that the focus ring is
        // shown and the row's leaving is handled as a keyboard action.
        pressed->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        // The list of names now matches the rows expected to be left, so expectedRow can index it
        // directly.
        names.removeAt(row);
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), qsizetype(files - 1));
        // Four things must hold at the same moment: something has the focus, it is the expected
        // control, it belongs to the expected row unless that is negative, and its ring is drawn.
        // They are polled together because the focus moves only after the row has gone.
        const auto onExpected = [&] {
            QQuickItem *now = window->activeFocusItem();
            return now && now->objectName() == expectedControl
                   && (expectedRow < 0 || rowOf(now) == names[expectedRow]) && keysOnWithRing(window, now);
        };
        QTRY_VERIFY2(onExpected(), keysOn(window));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Dragging a row out hands the desktop its file as a copy: the file stays
    // in the inbox.
    void rowHandsOutACopy()
    {
        const QString path = touch(h + "/Downloads/drag me.txt", "words");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), 1);
        // The result holds the path shown by the preview and the paths carried by the drag. The
        // previewed one is empty and the list of dragged ones has no entries when the row has
        // nothing to give.
        const HandedOut out = handOut(engine, window, itemsNamed(window, QStringLiteral("inboxRowName")).front());
        QCOMPARE(out.previewed, path);
        QCOMPARE(out.dragged, QStringList{path});
        QVERIFY(QFileInfo::exists(path));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A drag runs a loop of its own until the button is released, and the
    // inbox may change meanwhile: the row that started the drag can be gone
    // before the drag ends, and the drag goes on and ends without it.
    void inboxDragOutlivesItsRow()
    {
        const QString path = touch(h + "/Downloads/drag me.txt", "words");
        const QString other = touch(h + "/Downloads/other.txt", "more");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), 2);
        QQuickItem *name = nullptr;
        for (QQuickItem *item : itemsNamed(window, QStringLiteral("inboxRowName")))
            if (item->property("text").toString().contains(QStringLiteral("drag me")))
                name = item;
        QVERIFY(name);
        // Becomes null by itself when the item is destroyed, which a plain pointer cannot show.
        // name must not be used once the drag has begun.
        QPointer<QQuickItem> pressed = name;
        auto *drag = engine.singletonInstance<FileCopyDrag *>(qmlTypeId("Quimo.DragCopy", 1, 0, "FileCopyDrag"));
        QVERIFY(drag);
        // What happens while the button is held: the dragged file leaves the
        // inbox, which is listed again, and its row goes.
        QStringList dragged;
        bool activeInside = false;
        // Replaces the drag's own event loop. The code here runs while the drag is under way,
        // inside the mouse move that started it, and takes over the QMimeData, so it deletes it.
        drag->runDrag = [&](QMimeData *mime) {
            for (const QUrl &url : mime->urls())
                dragged << url.toLocalFile();
            delete mime;
            QFile::remove(path);
            emit m_services->inboxChanged();
            QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), 1);
            // A failed check in here leaves only this lambda, and the test would go on. That is
            // why the test asks currentTestFailed() after the drag.
            QTRY_VERIFY(pressed.isNull());
            activeInside = drag->active();
        };
        // Declared after the lists the lambda writes to, so the hook is cleared before they go,
        // also when a check fails early.
        const auto cleared = qScopeGuard([drag] { drag->runDrag = nullptr; });
        // Worked out before the drag, as a point in the window, because the item it comes from
        // will be gone when the button is released.
        const QPoint from = name->mapToScene(QPointF(10, name->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Eight moves of 6 across and 2 down, ending at 48 and 16, the point of the release. A
        // single jump would be less like a hand, and a drag starts only once the pointer has gone
        // some way.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window, from + QPoint(step * 6, step * 2));
        QTRY_COMPARE(dragged, QStringList{path});
        QVERIFY(!QTest::currentTestFailed());
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(48, 16));
        QVERIFY(activeInside);
        QTRY_VERIFY(!drag->active());
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), 1);
        QVERIFY(QFileInfo::exists(other));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // An activity row hands out the file where it now is, as the History
    // screen's row does: Space previews it, a drag carries a copy of it.
    void activityRowHandsOutItsFile_data() { addHandOutCases(); }
    void activityRowHandsOutItsFile()
    {
        // The cases come from the shared addHandOutCases(), which names what happened to the filed
        // file and whether the row still has it to give. The History screen's row is thus held to
        // the same cases.
        QFETCH(QString, change);
        QFETCH(bool, handed);
        mkdirs(h + "/Documents/Invoices");
        const QString file = touch(h + "/Documents/Invoices/a.pdf", "%PDF-1.4 a");
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("a.pdf");
        init.fileExtension = QStringLiteral("pdf");
        init.sourcePath = QStringLiteral("~/Downloads");
        init.destinationPath = QStringLiteral("~/Documents/Invoices");
        init.currentFilePath = file;
        init.trigger = RoutingTrigger::rule;
        init.action = HistoryAction::move;
        init.ruleType = QStringLiteral("extension");
        // Being undone is a fact of the record and not of the disk, so it is set here. The changes
        // to the file itself are made after the save, so that the record does not know of them.
        init.isUndone = change == "undone";
        init.timestamp = Instant::now();
        m_container->mainContext().insert(HistoryEntry(init));
        QVERIFY(m_container->mainContext().save());
        QVERIFY(changeFiledFile(change, file, h + "/Documents/elsewhere.pdf"));
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("historyRowName")).size(), 1);
        const HandedOut out = handOut(engine, window, itemsNamed(window, QStringLiteral("historyRowName")).front());
        QCOMPARE(out.previewed, handed ? file : QString());
        QCOMPARE(out.dragged, handed ? QStringList{file} : QStringList());
        // The cases that move or remove the file may leave nothing at the old path. Where nothing
        // was changed, the file must still be there, since a drag hands out a copy.
        QVERIFY(QFileInfo::exists(file) || change != "none");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void trashThroughTheScreen()
    {
        touch(h + "/Downloads/clicked.pdf");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("inboxRowName")).isEmpty());
        QQuickItem *button = itemsNamed(window, QStringLiteral("inboxTrashButton")).value(0);
        QVERIFY(button);
        // Twelve pixels in from the button's corner, which lies within the button.
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(12, 12)).toPoint());
        QTRY_VERIFY(onlyTrashRecord().has_value());
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("inboxEmpty")).isEmpty());
        // The new record shows in the activity list, with its Undo.
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("historyRowName")).isEmpty());
        auto *recent = window->findChild<HistoryListModel *>(QStringLiteral("recentActivityModel"));
        // Row 0 is the new trash, the only record in the store. It must be drawn as active, with
        // its Undo enabled.
        QCOMPARE(recent->data(recent->index(0), HistoryListModel::InactiveRole).toBool(), false);
        QCOMPARE(recent->data(recent->index(0), HistoryListModel::UndoEnabledRole).toBool(), true);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A Stash that did not happen is said on the card, and the file, still in
    // the inbox, is listed again: the card never reads as put away what stayed.
    // Records that could not be written are said as a sort's refused move is.
    void stashThatFailsIsSaid_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("why");
        // The name stands between U+2068 and U+2069, so the expected text must contain these marks
        // too. The last case has a sentence of its own, without the file's name.
        const QString notStashed = QString::fromUtf8("Quimo couldn’t stash \u2068plan.txt\u2069");
        QTest::newRow("refused") << int(StashError::Kind::file) << notStashed << "it is outside the folders you approved for Quimo";
        QTest::newRow("still writing") << int(StashError::Kind::stillWriting) << notStashed << "it is still being written";
        QTest::newRow("gone") << int(StashError::Kind::unavailable) << notStashed << "it can’t be found";
        QTest::newRow("not recorded") << int(StashError::Kind::notRecorded) << "Quimo couldn't record this move, so nothing was moved: "
                                      << "the disk is full.";
    }
    void stashThatFailsIsSaid()
    {
        QFETCH(int, kind);
        QFETCH(QString, said);
        QFETCH(QString, why);
        touch(h + "/Downloads/plan.txt");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), qsizetype(1));
        // Looked up with false because the notice is still hidden at this point. It exists from
        // the start and is shown once it has something to say.
        QQuickItem *notice = itemsNamed(window, QStringLiteral("inboxNotice"), false).value(0);
        QVERIFY(notice);
        QQuickItem *stash = itemsNamed(window, QStringLiteral("inboxStashButton")).value(0);
        QVERIFY(stash);
        QTest::mouseClick(window, Qt::LeftButton, {}, stash->mapToScene(QPointF(12, 12)).toPoint());
        QTRY_COMPARE(m_doors.stashed.size(), qsizetype(1));
        // The door has kept the callback, so the stash is still open. The row has left the card by
        // now, and only the answer given below brings it back.
        QVERIFY(m_doors.stashDone);
        // The kind decides the sentence, and for a plain file error the reason comes from the
        // access error inside. For the unrecorded case the message is replaced, so that the reason
        // from the store can be found in the notice.
        StashError failure{StashError::Kind(kind), FileAccessError::readNoPermission()};
        if (failure.kind == StashError::Kind::notRecorded)
            failure.file.message = QStringLiteral("the disk is full");
        m_doors.stashDone(failure);
        QTRY_VERIFY(notice->isVisible());
        const QString text = notice->property("text").toString();
        QVERIFY2(text.startsWith(said) && text.contains(why), qPrintable(text));
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("inboxRowName")).size(), qsizetype(1));
        QCOMPARE(inboxOf(window)->count(), 1);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A name that is not UTF-8: each action leaves the file where it is and
    // the card says which action was not done and why, naming the file as it
    // is listed.
    void actionOnANameThatIsNotText_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refused");
        QTest::newRow("ask") << "inboxAskButton" << QString::fromUtf8("Quimo can’t sort \u2068caf\\xE9.txt\u2069: ");
        QTest::newRow("stash") << "inboxStashButton" << QString::fromUtf8("Quimo can’t stash \u2068caf\\xE9.txt\u2069: ");
        QTest::newRow("trash") << "inboxTrashButton"
                               << QString::fromUtf8("Quimo can’t move \u2068caf\\xE9.txt\u2069 to the Trash: ");
    }
    void actionOnANameThatIsNotText()
    {
        QFETCH(QString, button);
        QFETCH(QString, refused);
        // The byte E9 is an accented e in Latin-1 but not valid UTF-8 by itself. The path is built
        // as bytes because a QString could not carry it. The hex escape ends at the dot. A letter
        // from a to f or a digit there would be read as part of it.
        const QByteArray path = QFile::encodeName(h + "/Downloads/") + "caf\xE9.txt";
        {
            // Plain system calls take the bytes as they are. O_EXCL makes the call fail if the
            // name already exists, so the four bytes written are certain to be the whole file.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "kept", 4), 4);
            QCOMPARE(::close(fd), 0);
        }
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = show(&window, engine);
        QVERIFY(window);
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("inboxRowName")).isEmpty());
        QQuickItem *notice = itemsNamed(window, QStringLiteral("inboxNotice"), false).value(0);
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());
        QQuickItem *pressed = itemsNamed(window, button).value(0);
        QVERIFY(pressed);
        QTest::mouseClick(window, Qt::LeftButton, {}, pressed->mapToScene(QPointF(12, 12)).toPoint());
        QTRY_VERIFY(notice->isVisible());
        const QString said = notice->property("text").toString();
        QVERIFY2(said.startsWith(refused), qPrintable(said));
        // The notice must give the reason and also the way out, which is to rename the file
        // elsewhere.
        QVERIFY2(said.contains(QStringLiteral("not text")) && said.contains(QStringLiteral("Rename it in your file manager")),
                 qPrintable(said));
        // Nothing was handed on or trashed, the file is where it was, whole,
        // and still listed.
        QVERIFY(m_doors.asked.isEmpty());
        QVERIFY(m_doors.stashed.isEmpty());
        QVERIFY(!onlyTrashRecord());
        struct stat st;
        // Checked with stat on the same bytes, for the reason given above. A size of 4 shows that
        // the content was not cut or replaced by an empty file.
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(qint64(st.st_size), qint64(4));
        QCOMPARE(inboxOf(window)->count(), 1);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// Makes the main function that runs the private slots as tests, each with init() before it and
// cleanup() after it. The .moc include that follows is needed because the classes with Q_OBJECT
// are declared in this source file and not in a header.
QTEST_MAIN(TestDashboardScreen)
#include "tst_dashboardscreen.moc"
