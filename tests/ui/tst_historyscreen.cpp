#include "../files/FilesFixture.h"
#include "support/LogCapture.h"
#include "support/PoolThreads.h"
#include "support/SwapRace.h"
#include "support/TempHome.h"

#include "arrival/EngineDoors.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/DragCopyCache.h"
#include "files/ChatFileMove.h"
#include "files/StashLifecycle.h"
#include "files/StashManager.h"
#include "files/StoreFileServices.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"
#include "model/VaultRecord.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStore.h"
#include "ui/history/HistoryListModel.h"
#include "ui/history/HistoryListing.h"
#include "ui/history/HistoryRowText.h"
#include "ui/history/HistoryUndo.h"
#include "ui/dashboard/InboxTrash.h"

#include "ScreenWindow.h"
#include "support/QuickItems.h"
#include "ui/design/SymbolImageProvider.h"

#include <QCollator>
#include <QCoro/QCoroSignal>
#include <QRandomGenerator>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>

#include <utility>
#include <QThreadPool>
#include <QTest>

#include <sys/stat.h>

#include <map>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_HistoryPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;
namespace L = quimo::HistoryListing;

namespace {

Instant at(const QString &localTime)
{
    return Instant::fromDateTime(QDateTime::fromString(localTime, Qt::ISODate));
}

// Items named by their position; `spec` is "name|destination|time|size|project".
std::vector<L::Item> items(const QStringList &specs)
{
    std::vector<L::Item> out;
    for (const QString &spec : specs) {
        const QStringList p = spec.split(u'|');
        L::Item item{p[0], p[1], std::nullopt, std::nullopt, at(p[2]), p[3].toLongLong()};
        if (p.size() > 4 && !p[4].isEmpty()) {
            item.projectName = p[4];
            item.projectColor = QStringLiteral("#F87171");
        }
        out.push_back(item);
    }
    return out;
}

// "section:name,name;section:name" as the rows show them.
QString layout(const std::vector<L::Row> &rows, const std::vector<L::Item> &from)
{
    QStringList sections;
    QString current;
    QStringList names;
    bool first = true;
    for (const L::Row &r : rows) {
        if (first || r.section != current) {
            if (!first)
                sections << current + u':' + names.join(u',');
            current = r.section;
            names.clear();
            first = false;
        }
        names << from[size_t(r.index)].filename;
    }
    if (!first)
        sections << current + u':' + names.join(u',');
    return sections.join(u';');
}

// The arrangement as the screen first made it, the yardstick for the one
// it makes now: every record walks every project, and the search picks
// records before they are ordered and cut into sections.
std::vector<L::Row> arrangedByWalkingProjects(const std::vector<L::Item> &items, const std::vector<L::ProjectRoot> &projects,
                                              const L::Query &q)
{
    const auto fold = [](const QString &t) { return t.normalized(QString::NormalizationForm_C).toLower(); };
    const QString needle = fold(q.searchText);
    std::vector<std::optional<L::Attribution>> attributed;
    std::vector<int> kept;
    for (size_t i = 0; i < items.size(); ++i) {
        const L::Item &it = items[i];
        attributed.push_back(L::attribution(it, projects, q.home));
        const auto &a = attributed.back();
        const bool hit = needle.isEmpty() || fold(it.filename).contains(needle)
            || (it.projectName && fold(*it.projectName).contains(needle)) || (a && fold(a->name).contains(needle))
            || fold(it.destinationPath).contains(needle);
        if (hit && (!q.projectsOnly || a))
            kept.push_back(int(i));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
        const L::Item &x = items[size_t(a)];
        const L::Item &y = items[size_t(b)];
        switch (q.sortKey) {
        case L::SortKey::recent:
            return x.timestamp > y.timestamp;
        case L::SortKey::oldest:
            return x.timestamp < y.timestamp;
        case L::SortKey::name:
            return collator.compare(x.filename, y.filename) < 0;
        case L::SortKey::size:
            return x.fileSize > y.fileSize;
        }
        return false;
    });
    std::vector<L::Row> rows;
    if (q.projectsOnly) {
        QStringList names;
        QHash<QString, QString> colour;
        for (int i : kept) {
            const L::Attribution &a = *attributed[size_t(i)];
            if (!colour.contains(a.name)) {
                colour.insert(a.name, a.color);
                names << a.name;
            }
        }
        std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        for (const QString &name : names)
            for (int i : kept)
                if (attributed[size_t(i)]->name == name)
                    rows.push_back({i, name, colour[name]});
    } else if (q.sortKey == L::SortKey::name || q.sortKey == L::SortKey::size) {
        for (int i : kept)
            rows.push_back({i, QString(), QString()});
    } else {
        std::map<QDate, std::vector<int>, std::greater<>> days;
        for (int i : kept)
            days[items[size_t(i)].timestamp.toDateTime().toLocalTime().date()].push_back(i);
        for (const auto &[day, members] : days)
            for (int i : members)
                rows.push_back({i, L::dayLabel(day, q.today), QString()});
    }
    return rows;
}

// Rows as comparable lines: record, section and its colour.
QStringList rowLines(const std::vector<L::Row> &rows)
{
    QStringList out;
    for (const L::Row &r : rows)
        out << QString::number(r.index) + u'|' + r.section + u'|' + r.sectionColor;
    return out;
}

// Records what Ask hands over.
class RecordingScreenDoor final : public ScreenDoor
{
public:
    QStringList asked;
    void handleDetectedFileFromDashboard(const DetectedFile &file) override { asked << file.path() + '|' + file.fileExtension; }
    void handleDroppedURLs(const QList<QUrl> &) override {}
};

// The History screen in a window of its own.
// The store's whole read held on its worker until let go; `reached` is
// released once the read waits there.
struct HeldRead {
    QSemaphore reached;
    QSemaphore gate;
    std::atomic<bool> hold = true;
    std::function<void()> hook()
    {
        return [this] {
            if (!hold)
                return;
            reached.release();
            gate.acquire();
        };
    }
    void letGo()
    {
        hold = false;
        gate.release();
    }
    ~HeldRead() { letGo(); }
};

const char kHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.History
    Window {
        id: w
        required property HistoryScreenServices services
        width: 900; height: 640; visible: true; color: "#161618"
        HistoryScreen { anchors.fill: parent; services: w.services }
    })";

// The screen as the main window keeps it: made hidden, shown by its tab.
const char kKeptHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.History
    Window {
        id: w
        required property HistoryScreenServices services
        property bool shown: false
        width: 900; height: 640; visible: true; color: "#161618"
        HistoryScreen { anchors.fill: parent; services: w.services; visible: w.shown }
    })";

// The screen's services over a store, and the screen in a window of its
// own once shown; the window is null when it did not show.
struct Screen {
    explicit Screen(std::shared_ptr<ModelContainer> container) { services.container = std::move(container); }
    QQuickWindow *show(const char *harness = kHarness)
    {
        root = showScreen(engine, harness, &services, &window);
        return window;
    }

    HistoryScreenServices services;
    QQmlEngine engine;
    QQuickWindow *window = nullptr;
    std::unique_ptr<QObject> root;
};

// The list the screen shows, over a store, with no window.
struct Listed {
    explicit Listed(std::shared_ptr<ModelContainer> container)
    {
        services.container = std::move(container);
        model.setServices(&services);
    }

    HistoryScreenServices services;
    HistoryListModel model;
};

} // namespace

class TestHistoryScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString h;
    QString H(const QString &rel) const { return h + '/' + rel; }

    // A fresh store in the test's home.
    std::shared_ptr<ModelContainer> newStore() const { return ContainerFactory::makeContainer(m_home->path() + "/test.store"); }

    // The screen, once shown, once its one line shows: that line's name (null
    // when it never showed).
    static QQuickItem *shownLine(Screen &screen)
    {
        QQuickWindow *window = screen.show();
        const auto one = [&] { return window && itemsNamed(window, QStringLiteral("historyRowName")).size() == 1; };
        return QTest::qWaitFor(one) ? itemsNamed(window, QStringLiteral("historyRowName")).front() : nullptr;
    }

    HistoryEntry addRecord(ModelContext &context, const QString &name, const QString &from, const QString &to,
                           RoutingTrigger trigger, std::optional<HistoryAction> action, std::optional<QString> ruleType,
                           std::optional<QString> originalName = std::nullopt, std::optional<Instant> at = std::nullopt)
    {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = name;
        init.fileExtension = QFileInfo(name).suffix();
        init.fileSize = QFileInfo(H(to + '/' + name)).size();
        init.sourcePath = "~/" + from;
        init.destinationPath = "~/" + to;
        init.trigger = trigger;
        init.action = action;
        init.ruleType = ruleType;
        init.originalFilename = originalName;
        init.currentFilePath = H(to + '/' + name);
        init.timestamp = at.value_or(Instant::now());
        HistoryEntry entry(init);
        context.insert(entry);
        [&] { QVERIFY(context.save()); }();
        return entry;
    }

    HistoryUndo::Outcome runUndo(const std::shared_ptr<ModelContainer> &container, const QUuid &id, bool journalled,
                                 QStringList *ignored)
    {
        std::optional<HistoryUndo::Outcome> outcome;
        [](std::shared_ptr<ModelContainer> c, QUuid id, bool journalled, QStringList *ignored,
           std::optional<HistoryUndo::Outcome> *out) -> QCoro::Task<void> {
            auto undoing = HistoryUndo::undo(c, id, journalled, 7, [ignored](const QString &n) { *ignored << n; });
            *out = co_await undoing;
        }(container, id, journalled, ignored, &outcome);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000); }();
        return outcome.value_or(HistoryUndo::Outcome::failed);
    }

    std::optional<HistoryEntry> reread(ModelContainer &container, const QUuid &id)
    {
        auto context = container.makeContext();
        FetchDescriptor byId;
        byId.predicate = Predicate::equal(QStringLiteral("id"), Value(id));
        auto rows = (*context)->fetch<HistoryEntry>(byId);
        if (!rows || rows->empty())
            return std::nullopt;
        return rows->front();
    }


    // The file names the list shows, in order.
    static QStringList shownNames(const HistoryListModel &model)
    {
        QStringList names;
        for (int i = 0; i < model.count(); ++i)
            names << model.data(model.index(i), HistoryListModel::FilenameRole).toString();
        return names;
    }

    // A list still reading shows the first screenful of the whole
    // arrangement, rows and their sections alike, and nothing past it.
    static void showsTheFirstScreenful(const HistoryListModel &model, const HistoryListModel &reference,
                                       const QStringList &expected)
    {
        const QStringList first = shownNames(model);
        QCOMPARE(first.mid(0, HistoryListModel::kFirstScreenRows), expected.mid(0, HistoryListModel::kFirstScreenRows));
        QCOMPARE(first.value(HistoryListModel::kFirstScreenRows), QString());
        for (int row = 0; row < HistoryListModel::kFirstScreenRows; ++row)
            QCOMPARE(model.data(model.index(row), HistoryListModel::SectionRole),
                     reference.data(reference.index(row), HistoryListModel::SectionRole));
    }

    // An order the store cannot give shows nothing until the held whole
    // read is let go, and then the whole arrangement.
    static void showsOnlyTheWholeRead(const HistoryListModel &model, HeldRead &held, const QStringList &expected)
    {
        QCOMPARE(model.count(), 0);
        held.letGo();
        QTRY_VERIFY(model.ready());
        QCOMPARE(shownNames(model), expected);
    }

    // The drawn line of the record `id`, or null while it is not drawn.
    static QQuickItem *lineOf(QQuickWindow *window, const QUuid &id)
    {
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        if (!model)
            return nullptr;
        int wanted = -1;
        for (int i = 0; i < model->count(); ++i) {
            if (model->data(model->index(i), HistoryListModel::EntryIdRole).toString() == id.toString(QUuid::WithoutBraces))
                wanted = i;
        }
        QList<QQuickItem *> todo{window->contentItem()};
        while (!todo.isEmpty()) {
            QQuickItem *item = todo.takeLast();
            if (item->isVisible() && item->property("undoRefusal").isValid() && item->property("index").toInt() == wanted)
                return item;
            todo << item->childItems();
        }
        return nullptr;
    }

    // What a part of a line reads, as a person reads it: its names, its
    // words, and "→" for its arrows.
    static QString reads(QQuickItem *part)
    {
        QStringList words;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            const QVariant name = item->property("name");
            if (name.isValid() && item->property("size").isValid()) { // a symbol
                if (name.toString() == QLatin1String("arrow.right"))
                    words << QStringLiteral("→");
                return;
            }
            if (name.isValid())
                words << name.toString();
            else if (const QVariant text = item->property("text"); text.isValid() && !text.toString().isEmpty())
                words << text.toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(part);
        return words.join(u' ');
    }

    // The name line and the place line of a drawn line.
    static QStringList lineReads(QQuickItem *line)
    {
        QList<QQuickItem *> names, places;
        collect(line, QStringLiteral("historyRowName"), names);
        collect(line, QStringLiteral("historyRowPlace"), places);
        if (names.isEmpty() || places.isEmpty())
            return {};
        return {reads(names.front()->parentItem()), reads(places.front())};
    }

    // The line's Undo, brought by the pointer over the line, once drawn. The
    // line is looked up again at each look: a read landing meanwhile may
    // make the list's lines anew.
    static QQuickItem *pointAtUndo(QQuickWindow *window, const QUuid &id)
    {
        QList<QQuickItem *> names;
        if (QQuickItem *line = lineOf(window, id))
            collect(line, QStringLiteral("historyRowName"), names);
        if (names.isEmpty())
            return nullptr;
        QTest::mouseMove(window, names.front()->mapToScene(QPointF(2, names.front()->height() / 2)).toPoint());
        QQuickItem *undo = nullptr;
        QTest::qWaitFor([&] {
            QQuickItem *line = lineOf(window, id);
            if (!line)
                return false;
            QList<QQuickItem *> found;
            collect(line, QStringLiteral("historyUndoButton"), found);
            undo = found.value(0);
            return undo && undo->isVisible() && shownOpacity(undo->parentItem()) > 0.99;
        });
        return undo;
    }

    // As drawn: the opacity of every item it lies in.
    static qreal shownOpacity(QQuickItem *item)
    {
        qreal o = 1;
        for (; item; item = item->parentItem())
            o *= item->opacity();
        return o;
    }

    static void click(QQuickWindow *window, QQuickItem *item)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // The refusal a drawn line shows; empty when none.
    static QString refusalOn(QQuickItem *line)
    {
        QList<QQuickItem *> found;
        collect(line, QStringLiteral("historyUndoRefusal"), found);
        return !found.isEmpty() && found.front()->isVisible() ? found.front()->property("text").toString() : QString();
    }

    // Records of every kind for the screen to draw, newest first, half an
    // hour apart.
    static void seedScreenRecords(ModelContext &context, int records)
    {
        const Instant now = Instant::now();
        const HistoryAction actions[] = {HistoryAction::move, HistoryAction::rename, HistoryAction::makeFolder, HistoryAction::trash};
        for (int i = 0; i < records; ++i) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("Invoice %1 for the quarterly review.pdf").arg(i);
            init.fileExtension = QStringLiteral("pdf");
            init.fileSize = 1000 + i;
            init.sourcePath = QStringLiteral("~/Downloads");
            init.destinationPath = QStringLiteral("~/Work/Acme/Invoices");
            init.trigger = RoutingTrigger(i % 8);
            init.action = actions[i % 4];
            init.ruleType = QStringLiteral("chat_transaction");
            init.originalFilename = QStringLiteral("scan_%1.pdf").arg(i);
            init.isUndone = i % 7 == 3;
            init.timestamp = now.addSeconds(-qint64(i) * 1800);
            if (i % 5 == 1) {
                init.projectName = QStringLiteral("Acme");
                init.projectColor = QStringLiteral("#22C55E");
                init.voiceQuote = QStringLiteral("put the invoices with Acme");
            }
            context.insert(HistoryEntry(init));
        }
    }

    // The keys reach either end of a long list and page through it, and the
    // bar shows: rows drawn on the way show no warning either.
    void pageThrough(QQuickWindow *window)
    {
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QVERIFY(model);
        // Rows show a name isolated from the text around it.
        const auto nameAt = [&](int row) {
            return QChar(0x2068) + model->data(model->index(row), HistoryListModel::FilenameRole).toString() + QChar(0x2069);
        };
        QQuickItem *list = itemsNamed(window, QStringLiteral("historyList")).value(0);
        QVERIFY(list);
        QTRY_VERIFY(list->hasActiveFocus());
        QVERIFY(!itemsNamed(window, QStringLiteral("historyScrollBar")).isEmpty());
        const auto shownNames = [&] {
            QStringList names;
            for (QQuickItem *item : itemsNamed(window, QStringLiteral("historyRowName")))
                names << item->property("text").toString();
            return names;
        };

        // As a person would: End once the whole list is read (an End asked
        // before has its own test), so the rows at the end take their heights
        // after the list is placed there.
        QTRY_VERIFY(model->ready());
        QTest::keyClick(window, Qt::Key_End);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(shownNames().contains(nameAt(model->count() - 1)));
        QTest::keyClick(window, Qt::Key_Home);
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QTRY_VERIFY(shownNames().contains(nameAt(0)));
        const auto contentY = [&] { return list->property("contentY").toReal(); };
        qreal y = contentY();
        for (int page = 0; page < 40; ++page) {
            QTest::keyClick(window, Qt::Key_PageDown);
            QTRY_VERIFY(contentY() > y);
            y = contentY();
        }
        for (int page = 0; page < 5; ++page) {
            QTest::keyClick(window, Qt::Key_PageUp);
            QTRY_VERIFY(contentY() < y);
            y = contentY();
        }
    }

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        mkdirs(H("Work/Acme/Invoices"));
        mkdirs(H("Inbox"));
        mkdirs(H("Outside"));
        approve({"~/Work"});
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Inbox"}));
        StoreFileServices::install();
    }
    void cleanup() { m_home.reset(); g_warnings.clear(); }

    // ---- the screen drawn ------------------------------------------------------

    void screenDrawn_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("sortKey");
        QTest::newRow("empty") << 0 << "recent";
        QTest::newRow("one") << 1 << "recent";
        QTest::newRow("5000 by day") << 5000 << "recent";
        QTest::newRow("5000 by size") << 5000 << "size";
    }
    void screenDrawn()
    {
        QFETCH(int, records);
        QFETCH(QString, sortKey);
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), sortKey);
        auto container = newStore();
        ModelContext &context = container->mainContext();
        seedScreenRecords(context, records);
        QVERIFY(context.save());
        Screen screen(container);

        QQuickWindow *window = screen.show();
        QVERIFY(window);
        if (records == 0) {
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("historyEmpty")).isEmpty());
        } else {
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("historyRowName")).isEmpty());
            // Rows are made as they scroll in, not all at once.
            QVERIFY(itemsNamed(window, QStringLiteral("historyRowName"), false).size() < 100);
        }
        shootScreen(window, "history-" + QString::fromUtf8(QTest::currentDataTag()));
        if (records > 1)
            pageThrough(window);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A screen kept hidden remakes no rows for the saves it does not show:
    // each save's read is kept, the newest shown as the screen is, in the
    // frame that shows it.
    void aHiddenScreenShowsTheSavesWhenShown()
    {
        auto container = newStore();
        seedScreenRecords(container->mainContext(), 3);
        QVERIFY(container->mainContext().save());
        std::atomic<int> arranged = 0;
        Screen screen(container);
        screen.services.arrangingOnWorker = [&arranged](const HistoryListing::Query &, const CancellationToken &) { ++arranged; };
        QQuickWindow *window = screen.show(kKeptHarness);
        QVERIFY(window);
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QVERIFY(model);
        // The first read is shown hidden, so that the screen comes in made.
        QTRY_COMPARE(model->count(), 3);
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("historyRowName"), false).isEmpty());
        QVERIFY(!model->onScreen());
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        for (int save = 0; save < 2; ++save) {
            const int before = arranged;
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("Saved while hidden %1.pdf").arg(save);
            init.fileExtension = QStringLiteral("pdf");
            init.destinationPath = QStringLiteral("~/Work/Acme/Invoices");
            init.action = HistoryAction::move;
            init.timestamp = Instant::now().addSeconds(save);
            container->mainContext().insert(HistoryEntry(init));
            QVERIFY(container->mainContext().save());
            // The read after the save has come back to this thread.
            QTRY_VERIFY(arranged > before);
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCOMPARE(model->count(), 3);
        }
        QCOMPARE(reset.size(), 0);
        window->setProperty("shown", true);
        // Shown, it has the newest read at once: nothing is read anew.
        QVERIFY(model->onScreen());
        QCOMPARE(model->count(), 5);
        QCOMPARE(reset.size(), 1);
        const QString newest = QChar(0x2068) + QStringLiteral("Saved while hidden 1.pdf") + QChar(0x2069);
        const auto topName = [&] {
            QQuickItem *top = nullptr;
            for (QQuickItem *item : itemsNamed(window, QStringLiteral("historyRowName")))
                if (!top || item->mapToScene({}).y() < top->mapToScene({}).y())
                    top = item;
            return top ? top->property("text").toString() : QString();
        };
        QTRY_COMPARE(topName(), newest);
        shootScreen(window, "history-kept-shown");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Left on its Projects tab, a kept screen puts every record back while
    // hidden, from the records already read: shown again, it has nothing
    // to remake.
    void aScreenLeftOnProjectsComesBackMade()
    {
        auto container = newStore();
        seedScreenRecords(container->mainContext(), 10);
        QVERIFY(container->mainContext().save());
        Screen screen(container);
        QQuickWindow *window = screen.show(kKeptHarness);
        QVERIFY(window);
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QVERIFY(model);
        QTRY_COMPARE(model->count(), 10);
        window->setProperty("shown", true);
        model->setProjectsOnly(true);
        QTRY_COMPARE(model->count(), 2);
        QQuickItem *shownScreen = nullptr;
        for (QQuickItem *item : window->contentItem()->childItems())
            if (item->metaObject()->indexOfMethod("leave()") >= 0)
                shownScreen = item;
        QVERIFY(shownScreen);
        window->setProperty("shown", false);
        QVERIFY(QMetaObject::invokeMethod(shownScreen, "leave"));
        QVERIFY(!model->onScreen());
        QTRY_COMPARE(model->count(), 10);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        window->setProperty("shown", true);
        QCOMPARE(model->count(), 10);
        QCOMPARE(reset.size(), 0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Home or End pressed while only the first screenful is read: once the
    // rest is in and the rows take their heights, the list is at the end
    // that was asked for last, also when Home comes just as the rest arrives
    // (a return to the end asked before must not follow it).
    void anEndAskedBeforeTheWholeReadIsKept_data()
    {
        QTest::addColumn<bool>("homeWhileRead");
        QTest::addColumn<bool>("homeOnceRead");
        QTest::newRow("End, then Home, then the rest") << true << false;
        QTest::newRow("End, then the rest") << false << false;
        QTest::newRow("End, the rest, then Home at once") << false << true;
    }
    void anEndAskedBeforeTheWholeReadIsKept()
    {
        QFETCH(bool, homeWhileRead);
        QFETCH(bool, homeOnceRead);
        auto container = newStore();
        seedScreenRecords(container->mainContext(), 5000);
        QVERIFY(container->mainContext().save());
        HeldRead held;
        const test::EnoughPoolThreads threads; // the held read keeps one
        Screen screen(container);
        screen.services.fetchingOnWorker = held.hook();
        QQuickWindow *window = screen.show();
        QVERIFY(window);
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QVERIFY(model);
        QTRY_VERIFY(held.reached.available() > 0);
        QVERIFY(!model->ready());
        QQuickItem *list = itemsNamed(window, QStringLiteral("historyList")).value(0);
        QVERIFY(list);
        QTRY_VERIFY(list->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_End);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        if (homeWhileRead) {
            QTest::keyClick(window, Qt::Key_Home);
            QTRY_VERIFY(list->property("atYBeginning").toBool());
        }
        held.letGo();
        QTRY_VERIFY(model->ready());
        if (homeOnceRead)
            QTest::keyClick(window, Qt::Key_Home);
        const bool beginning = homeWhileRead || homeOnceRead;
        const char *edge = beginning ? "atYBeginning" : "atYEnd";
        const int row = beginning ? 0 : model->count() - 1;
        const QString name = QChar(0x2068) + model->data(model->index(row), HistoryListModel::FilenameRole).toString()
            + QChar(0x2069);
        QTRY_VERIFY(list->property(edge).toBool());
        QTRY_VERIFY([&] {
            for (QQuickItem *item : itemsNamed(window, QStringLiteral("historyRowName")))
                if (item->property("text").toString() == name)
                    return true;
            return false;
        }());
        // The rows take their heights over a few turns of the event loop,
        // each height followed by a return to the edge queued for the next
        // turn: once a frame is drawn with the list's height unchanged, all
        // that was queued (a return to either edge) has run.
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        qreal height = -1;
        QVERIFY(QTest::qWaitFor([&] {
            swapped.clear();
            window->update();
            if (!swapped.wait())
                return false;
            const qreal now = list->property("contentHeight").toReal();
            return std::exchange(height, now) == now;
        }));
        QVERIFY(list->property(edge).toBool());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // ---- which records, in which order, under which headers -----------------

    void arrangement_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<bool>("projectsOnly");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("sortKey");
        QTest::addColumn<QString>("expected");

        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
        const QDate older = QDate::currentDate().addDays(-10);
        const QString olderText = older.toString(Qt::ISODate);
        const QString olderLabel = QLocale().toString(older, QStringLiteral("MMMM d, yyyy"));
        const QStringList threeDays{
            "a|~/Work|" + today + "T08:00:00|1", "b|~/Work|" + today + "T09:00:00|3",
            "c|~/Work|" + yesterday + "T10:00:00|2", "d|~/Work|" + olderText + "T10:00:00|5",
            "e|~/Work|" + olderText + "T07:00:00|4"};

        QTest::newRow("recent: newest day first, newest first inside")
            << threeDays << false << QString() << "recent"
            << "Today:b,a;Yesterday:c;" + olderLabel + ":d,e";
        QTest::newRow("oldest: days still newest first, oldest first inside")
            << threeDays << false << QString() << "oldest"
            << "Today:a,b;Yesterday:c;" + olderLabel + ":e,d";
        QTest::newRow("an unknown stored key reads as recent")
            << threeDays << false << QString() << "Recent"
            << "Today:b,a;Yesterday:c;" + olderLabel + ":d,e";
        QTest::newRow("size: one flat list, largest first")
            << threeDays << false << QString() << "size" << ":d,e,b,c,a";
        QTest::newRow("name: letter case ignored, equal names keep their order")
            << QStringList{"beta|x|" + today + "T01:00:00|1", "Alpha|x|" + today + "T02:00:00|1",
                           "alpha|x|" + today + "T03:00:00|1"}
            << false << QString() << "name" << ":Alpha,alpha,beta";
        QTest::newRow("search matches name, project and destination, case ignored")
            << QStringList{"Report.pdf|~/Work|" + today + "T01:00:00|1", "x.png|~/Pictures|" + today + "T02:00:00|1",
                           "y.png|~/Work/REPORTS|" + today + "T03:00:00|1", "z.png|~/Other|" + today + "T04:00:00|1|Reportage"}
            << false << "report" << "recent" << "Today:z.png,y.png,Report.pdf";
        QTest::newRow("a search of blanks is a search")
            << QStringList{"a b|x|" + today + "T01:00:00|1", "ab|x|" + today + "T02:00:00|1"}
            << false << " " << "recent" << "Today:a b";
        QTest::newRow("accents must match")
            << QStringList{"café.txt|x|" + today + "T01:00:00|1", "cafe.txt|x|" + today + "T02:00:00|1"}
            << false << QString::fromUtf8("CAFÉ") << "recent" << QString::fromUtf8("Today:café.txt");
        QTest::newRow("projects: by root, then by the recorded project, sections by name")
            << QStringList{"in-acme|~/Work/Acme/Invoices|" + today + "T01:00:00|1",
                           "elsewhere|~/Other|" + today + "T02:00:00|1",
                           "recorded|~/Other|" + today + "T03:00:00|1|beta",
                           "prefix-only|~/Work/AcmeOld|" + today + "T04:00:00|1"}
            << true << QString() << "size" << "Acme:in-acme;beta:recorded";
    }
    void arrangement()
    {
        QFETCH(QStringList, records);
        QFETCH(bool, projectsOnly);
        QFETCH(QString, search);
        QFETCH(QString, sortKey);
        QFETCH(QString, expected);
        const auto list = items(records);
        const std::vector<L::ProjectRoot> projects{{"Acme", "#22C55E", "~/Work/Acme"}};
        const L::Query query{projectsOnly, search, L::sortKeyFromRaw(sortKey), h, QDate::currentDate()};
        QCOMPARE(layout(L::arrange(list, projects, query), list), expected);
    }

    // An undone change left the file in no project: its row is under no
    // project's heading, by its place or by the project it recorded.
    void anUndoneRowIsInNoProject_data()
    {
        QTest::addColumn<bool>("undone");
        QTest::addColumn<bool>("recordedProject");
        QTest::addColumn<QString>("project"); // "" none
        QTest::newRow("in the root") << false << false << "Acme";
        QTest::newRow("in the root, undone") << true << false << "";
        QTest::newRow("recorded project") << false << true << "Recorded";
        QTest::newRow("recorded project, undone") << true << true << "";
    }
    void anUndoneRowIsInNoProject()
    {
        QFETCH(bool, undone);
        QFETCH(bool, recordedProject);
        QFETCH(QString, project);
        const std::vector<L::ProjectRoot> projects{{"Acme", "#22C55E", "~/Work/Acme"}};
        L::Item item{"f", recordedProject ? "~/Downloads" : "~/Work/Acme/Invoices", std::nullopt, std::nullopt, Instant::now(), 1};
        if (recordedProject) {
            item.projectName = QStringLiteral("Recorded");
            item.projectColor = QStringLiteral("#111111");
        }
        item.isUndone = undone;
        const auto expected = project.isEmpty() ? std::optional<L::Attribution>()
                                                : std::optional<L::Attribution>(L::Attribution{project, project == "Acme" ? "#22C55E" : "#111111"});
        QCOMPARE(L::attribution(item, projects, h), expected);
        QCOMPARE(L::ProjectIndex(projects, h).attribution(item), expected);
        QCOMPARE(L::prepare({item}, L::ProjectIndex(projects, h)).contexts.front().attribution, expected);
    }

    // Nor does its row carry the project's tag.
    void anUndoneRowShowsNoProjectTag_data()
    {
        QTest::addColumn<bool>("undone");
        QTest::newRow("standing") << false;
        QTest::newRow("undone") << true;
    }
    void anUndoneRowShowsNoProjectTag()
    {
        QFETCH(bool, undone);
        auto container = newStore();
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = "brief.pdf";
        init.fileExtension = "pdf";
        init.sourcePath = "~/Downloads";
        init.destinationPath = "~/Work/Acme/Invoices";
        init.trigger = RoutingTrigger::rule;
        init.action = HistoryAction::move;
        init.projectName = QStringLiteral("Studio");
        init.projectColor = QStringLiteral("#22C55E");
        init.isUndone = undone;
        init.timestamp = Instant::now();
        container->mainContext().insert(HistoryEntry(init));
        QVERIFY(container->mainContext().save());
        Listed listed(container);
        HistoryListModel &model = listed.model;
        QTRY_COMPARE(model.count(), 1);
        QCOMPARE(model.data(model.index(0), HistoryListModel::ProjectNameRole).toString(), undone ? QString() : "Studio");
        QCOMPARE(model.data(model.index(0), HistoryListModel::ProjectColorRole).toString(), undone ? QString() : "#22C55E");
    }

    void attributionPrefersTheFirstProjectByName()
    {
        // Nested roots: the project listed first wins, not the deeper root.
        const std::vector<L::ProjectRoot> projects{{"Alpha", "#111111", "~/Work"}, {"Zeta", "#222222", "~/Work/Acme"}};
        const L::Item item{"f", "~/Work/Acme/Invoices", std::nullopt, std::nullopt, Instant::now(), 1};
        QCOMPARE(L::attribution(item, projects, h), (L::Attribution{"Alpha", "#111111"}));
        QCOMPARE(L::ProjectIndex(projects, h).attribution(item), (L::Attribution{"Alpha", "#111111"}));
    }

    // Two hundred projects with nested, shared, absolute, "~"-relative and
    // slash-ended roots, and records in, beside and under them: the rows
    // found through the index of roots, with the search picking from the
    // arranged rows, are the rows of walking every project, row for row.
    void manyProjectsArrangeAsWalkingThemAll()
    {
        QRandomGenerator random(69);
        std::vector<L::ProjectRoot> projects;
        QStringList roots;
        for (int i = 0; i < 200; ++i) {
            QString root;
            switch (i % 6) {
            case 0: root = QStringLiteral("~/Work/Client%1").arg(i); break;
            case 1: root = QStringLiteral("~/Work/Client%1/Sub").arg(i - 1); break;
            case 2: root = H(QStringLiteral("Work/Abs%1").arg(i)); break;
            case 3: root = roots.at(int(random.bounded(i))); break; // a root another project has
            case 4: root = QStringLiteral("~/Work/Trail%1/").arg(i); break;
            default: root = i == 5 ? QStringLiteral("~") : QStringLiteral("~/Work"); break;
            }
            roots << root;
            // A few names twice, in colours of their own.
            const QString name = i % 17 == 0 ? QStringLiteral("Shared") : QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0'));
            projects.push_back({name, QStringLiteral("#%1").arg(i * 40503 % 0xFFFFFF, 6, 16, QLatin1Char('0')), root});
        }
        std::stable_sort(projects.begin(), projects.end(),
                         [](const L::ProjectRoot &a, const L::ProjectRoot &b) { return a.name < b.name; });
        const QStringList tails{QString(), "/", "/Invoices", "/Sub/Deeper/x", "Old", "/Trail"};
        const QDateTime noon(QDate::currentDate(), QTime(12, 0));
        std::vector<L::Item> items;
        for (int i = 0; i < 3000; ++i) {
            const QString root = roots.at(int(random.bounded(roots.size())));
            QString destination = random.bounded(8) == 0 ? QStringLiteral("~/Elsewhere/%1").arg(i % 13)
                                                          : root + tails.at(int(random.bounded(tails.size())));
            if (random.bounded(20) == 0)
                destination = destination.replace(QStringLiteral("~/"), h + u'/');
            L::Item item{QStringLiteral("%1-%2.%3").arg(i % 3 ? "Report" : "café", QString::number(i % 400),
                                                       i % 2 ? "pdf" : "PNG"),
                         destination, std::nullopt, std::nullopt,
                         Instant::fromDateTime(noon.addSecs(-qint64(random.bounded(5 * 86400)))), qint64(random.bounded(50))};
            if (random.bounded(4) == 0) {
                item.projectName = QStringLiteral("Recorded %1").arg(i % 5);
                item.projectColor = QStringLiteral("#ABCDEF");
            }
            items.push_back(item);
        }
        const L::Prepared prepared = L::prepare(items, L::ProjectIndex(projects, h));
        for (const bool projectsOnly : {false, true}) {
            for (const L::SortKey key : {L::SortKey::recent, L::SortKey::oldest, L::SortKey::name, L::SortKey::size}) {
                for (const QString search : {"", "client", "project 01", "sub/", "png", "CAFÉ", "recorded", "shared", "zzz"}) {
                    const L::Query query{projectsOnly, search, key, h, QDate::currentDate()};
                    const QStringList expected = rowLines(arrangedByWalkingProjects(items, projects, query));
                    QCOMPARE(rowLines(L::arrange(items, prepared, query)), expected);
                    // A search picked from the rows arranged without it.
                    const L::Query unsearched{projectsOnly, QString(), key, h, QDate::currentDate()};
                    QCOMPARE(rowLines(L::search(prepared, L::arrange(items, prepared, unsearched), search, projectsOnly)),
                             expected);
                }
            }
        }
    }

    // ---- the texts of a row ----------------------------------------------------

    void rowTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 s") << "time" << "30" << "now";
        QTest::newRow("future") << "time" << "-300" << "now";
        QTest::newRow("59 min") << "time" << "3540" << "59m";
        QTest::newRow("60 min") << "time" << "3600" << "1h";
        QTest::newRow("1439 min") << "time" << "86340" << "23h";
        QTest::newRow("1440 min") << "time" << "86400" << "1d";
        QTest::newRow("deep folder") << "path" << "/home/ann/Work/Acme/Invoices" << "Acme/Invoices";
        QTest::newRow("two components stay whole") << "path" << "/home/ann/Work/Acme" << "~/Work/Acme";
        QTest::newRow("home") << "path" << "/home/ann" << "~";
        QTest::newRow("outside home") << "path" << "/media/disk/A/B" << "A/B";
        QTest::newRow("downloads source") << "source" << "~/DownLoads/x" << "Inbox";
        QTest::newRow("plain source") << "source" << "/home/ann/Desk/" << "Desk";
        QTest::newRow("taken name") << "free" << "report.pdf" << "report (1).pdf";
        QTest::newRow("no extension") << "free" << "README" << "README (1)";
        QTest::newRow("double extension") << "free" << "archive.tar.gz" << "archive.tar (1).gz";
    }
    void rowTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const Instant now = Instant::now();
        if (kind == "time")
            QCOMPARE(HistoryRowText::relativeTime(now.addSeconds(-input.toLongLong()), now), expected);
        else if (kind == "path")
            QCOMPARE(HistoryRowText::compactPathLabel(input, "/home/ann"), expected);
        else if (kind == "source")
            QCOMPARE(HistoryRowText::sourceLabel(input), expected);
        else
            QCOMPARE(HistoryRowText::freeReturnName(input, [&](const QString &n) { return n == input; }), expected);
    }

    void freeNameGivesUpAfterNinetyNine()
    {
        QCOMPARE(HistoryRowText::freeReturnName(QStringLiteral("r.pdf"), [](const QString &) { return true; }), std::nullopt);
        QCOMPARE(HistoryRowText::freeReturnName(QStringLiteral("r.pdf"), [](const QString &n) { return n != "r (2).pdf"; }),
                 QStringLiteral("r (2).pdf"));
    }

    void undoAvailability_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("undone");
        QTest::addColumn<int>("action"); // -1: none
        QTest::addColumn<int>("trigger");
        QTest::addColumn<QString>("ruleType"); // "-": none
        QTest::addColumn<bool>("expected");
        const int move = int(HistoryAction::move), folder = int(HistoryAction::makeFolder);
        const int llm = int(RoutingTrigger::llm), stash = int(RoutingTrigger::stash);
        QTest::newRow("journalled move") << false << false << move << llm << "chat_transaction" << true;
        QTest::newRow("pending") << true << false << move << llm << "chat_transaction" << false;
        QTest::newRow("undone") << false << true << move << llm << "chat_transaction" << false;
        QTest::newRow("made folder") << false << false << folder << llm << "rule" << false;
        QTest::newRow("no rule type") << false << false << move << llm << "-" << false;
        QTest::newRow("empty rule type") << false << false << -1 << llm << "" << false;
        QTest::newRow("stash without rule type") << false << false << -1 << stash << "-" << true;
        QTest::newRow("undo already open") << false << false << move << llm << "chat_undo_pending" << false;
        const int trash = int(HistoryAction::trash), inbox = int(RoutingTrigger::inbox);
        QTest::newRow("trash") << false << false << trash << llm << "rule" << false;
        QTest::newRow("inbox trash with its vault copy") << false << false << trash << inbox << "inbox_trash" << true;
        QTest::newRow("inbox trash undone") << false << true << trash << inbox << "inbox_trash" << false;
        QTest::newRow("inbox trash unconfirmed") << true << false << trash << inbox << "inbox_trash" << false;
        QTest::newRow("a move does not restore from the vault") << false << false << move << inbox << "inbox_trash" << true;
    }
    void undoAvailability()
    {
        QFETCH(bool, pending);
        QFETCH(bool, undone);
        QFETCH(int, action);
        QFETCH(int, trigger);
        QFETCH(QString, ruleType);
        QFETCH(bool, expected);
        HistoryRowText::UndoFacts facts{pending, undone,
                                        action < 0 ? std::nullopt : std::optional(HistoryAction(action)),
                                        RoutingTrigger(trigger), ruleType == "-" ? std::nullopt : std::optional(ruleType)};
        QCOMPARE(HistoryRowText::canUndoRecordedMove(facts), expected);
        // Only the inbox card's trash comes back from the vault.
        QCOMPARE(HistoryRowText::restoresFromVault(facts),
                 action == int(HistoryAction::trash) && ruleType == HistoryRowText::kInboxTrash);
    }

    // ---- undo over a real home ------------------------------------------------

    void undo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("fileAt");      // where the file should be afterwards
        QTest::addColumn<bool>("recordUndone");
        const int undone = int(HistoryUndo::Outcome::undone), failed = int(HistoryUndo::Outcome::failed),
                  missing = int(HistoryUndo::Outcome::fileMissing);
        QTest::newRow("moved by the stash: back under its old name") << "stash" << undone << "Inbox/orig.pdf" << true;
        QTest::newRow("renamed: back under its old name") << "rename" << undone << "Inbox/old.pdf" << true;
        QTest::newRow("changed since: it goes back as it is now") << "changed" << undone << "Inbox/a.pdf" << true;
        QTest::newRow("a new file at the old name: lands beside it") << "taken" << undone << "Inbox/a (1).pdf" << true;
        QTest::newRow("file gone") << "gone" << missing << "" << false;
        QTest::newRow("source outside the approved folders") << "outside" << failed << "Work/a.pdf" << false;
        QTest::newRow("created folder: not undoable") << "folder" << failed << "Work/a.pdf" << false;
        QTest::newRow("journalled move") << "journal" << undone << "Inbox/a.pdf" << true;
        QTest::newRow("journalled move, file replaced since") << "journalReplaced" << failed << "Work/a.pdf" << false;
        QTest::newRow("journalled move, a new file at the old name") << "journalTaken" << undone << "Inbox/a (1).pdf" << true;
        // As a folder renamed and renamed back leaves it: the record's place
        // names a folder that is not there; the copy still goes.
        QTest::newRow("journalled move, its recorded place stale") << "journalStale" << undone << "Inbox/a.pdf" << true;
        QTest::newRow("after a restart") << "restart" << undone << "Inbox/a.pdf" << true;
    }
    void undo()
    {
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        QFETCH(QString, fileAt);
        QFETCH(bool, recordUndone);

        const QString store = m_home->path() + "/test.store";
        auto container = ContainerFactory::makeContainer(store);
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        QUuid id;
        bool journalled = false;
        const QStringList roots = {H("Work"), H("Inbox")};
        if (kind.startsWith("journal")) {
            touch(H("Inbox/a.pdf"), "a");
            ChatMoveJournalCore journal(context);
            auto move = ChatFileMove::prepare(H("Inbox/a.pdf"), H("Work/a.pdf"), roots);
            QVERIFY(move && journal.beginChatMove(*move, std::nullopt) && move->perform(roots) && journal.finishChatMove(move->id));
            id = move->id;
            journalled = true;
            if (kind == "journalReplaced") {
                QVERIFY(QFile::remove(H("Work/a.pdf")));
                touch(H("Work/a.pdf"), "another");
            }
            if (kind == "journalTaken")
                touch(H("Inbox/a.pdf"), "someone else's");
            if (kind == "journalStale") {
                auto rows = context.fetch<HistoryEntry>();
                QVERIFY(rows && rows->size() == 1);
                HistoryEntry live = rows->front();
                live.setCurrentFilePath(H("Work/Renamed/a.pdf"));
                QVERIFY(context.save());
            }
        } else {
            const QString name = kind == "stash" ? "s.pdf" : kind == "rename" ? "new.pdf" : "a.pdf";
            touch(H("Work/" + name), "content");
            const QString from = kind == "outside" ? "Outside" : "Inbox";
            const auto trigger = kind == "stash" ? RoutingTrigger::stash : RoutingTrigger::rule;
            const auto action = kind == "rename" ? std::optional(HistoryAction::rename)
                : kind == "folder"              ? std::optional(HistoryAction::makeFolder)
                                                : std::optional(HistoryAction::move);
            const std::optional<QString> ruleType = kind == "stash" ? std::nullopt : std::optional<QString>("extension");
            const std::optional<QString> old = kind == "stash" ? std::optional<QString>("orig.pdf")
                : kind == "rename"                             ? std::optional<QString>("old.pdf")
                                                               : std::nullopt;
            id = addRecord(context, name, "Work", "Work", trigger, action, ruleType, old).id();
            // Recorded as having come from the inbox (or elsewhere).
            auto entry = reread(*container, id);
            QVERIFY(entry);
            HistoryEntry live = context.fetch<HistoryEntry>().value().front();
            live.setSourcePath("~/" + from);
            QVERIFY(context.save());
            if (kind == "changed")
                touch(H("Work/a.pdf"), "changed content, longer");
            if (kind == "taken")
                touch(H("Inbox/a.pdf"), "someone else's");
            if (kind == "gone")
                QVERIFY(QFile::remove(H("Work/a.pdf")));
        }
        if (kind == "restart") {
            container.reset();
            container = ContainerFactory::makeContainer(store);
            QVERIFY(container);
        }

        // A drag copy of the file goes with an undo that takes it back, and
        // stays when the undo is refused.
        const QString present = H(kind == "stash" ? "Work/s.pdf" : kind == "rename" ? "Work/new.pdf" : "Work/a.pdf");
        const auto cache = DragCopyCache::shared();
        std::optional<QString> copy;
        if (QFileInfo::exists(present)) {
            // (The cache keeps room on the disk: where it lacks that room, as
            // the drag-copy tests would, this check has no copy to follow.)
            auto staged = QCoro::waitFor(cache->stageFile(present, roots));
            QVERIFY(staged || staged.error() == DragCopyError::noSpace());
            if (staged)
                copy = (*staged)->url();
        }

        QStringList ignored;
        QSignalSpy changes(&NotificationCenter::instance(), &NotificationCenter::posted);
        QCOMPARE(int(runUndo(container, id, journalled, &ignored)), outcome);
        QCoro::waitFor(cache->liveEntries()); // after what the undo posted on the cache's strand
        if (copy)
            QCOMPARE(QFileInfo::exists(*copy), outcome != int(HistoryUndo::Outcome::undone));

        if (!fileAt.isEmpty())
            QVERIFY2(QFileInfo::exists(H(fileAt)), qPrintable(fileAt));
        const auto after = reread(*container, id);
        QVERIFY(after);
        QCOMPARE(after->isUndone(), recordUndone);
        // Where the file came back is on the record: a numbered name only
        // where its own was taken.
        if (outcome == int(HistoryUndo::Outcome::undone))
            QCOMPARE(HistoryRowText::numberedReturnName(*after).value_or(QString()),
                     kind.endsWith("aken") ? QStringLiteral("a (1).pdf") : QString());
        if (kind.endsWith("aken")) {
            // Nothing overwritten: the other file keeps its place and content.
            QFile other(H("Inbox/a.pdf"));
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("someone else's"));
        }
        if (outcome == int(HistoryUndo::Outcome::undone)) {
            QVERIFY(changes.contains(QVariantList{QStringLiteral("QuimoFileChange")}));
            if (!journalled) {
                // The watchers hear the returned name only once it is back,
                // and a copy of what was undone sits in the vault.
                QCOMPARE(ignored, QStringList{QFileInfo(fileAt).fileName()});
                auto vault = container->mainContext().fetch<VaultRecord>();
                QVERIFY(vault && !vault->empty());
                QVERIFY(QFileInfo::exists(VaultManager::vaultDirectory() + '/' + vault->back().vaultFilename()));
            }
        } else {
            // A refused undo suppresses nothing.
            QVERIFY(ignored.isEmpty());
        }
    }

    // Two changes of one file, undone newest first, end where the file
    // began with both rows undone; the older one asked first is refused with
    // the reason and nothing moves. A stashed file trashed since is beyond
    // either Undo. Every row's state is checked against the disk.
    // Another local user's folder inside an approved one, swapped again and
    // again for a link to a folder that is not approved while the files in it
    // are taken back: the safety copy an undo makes is of the file it takes
    // back, never of one the link leads to, and nothing moves into or out of
    // that folder.
    void undoCopiesOnlyTheFileItTakesBack()
    {
        constexpr int kFiles = 100;
        const QByteArray secret = "zqxprivate";
        const QString shared = H("Work/shared");
        const QString privateFolder = H("Private");
        auto container = newStore();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        QList<QUuid> ids;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("note%1.txt").arg(i);
            touch(shared + '/' + name, "public words " + QByteArray::number(i));
            touch(privateFolder + '/' + name, secret + " of the person " + QByteArray::number(i));
            ids << addRecord(context, name, "Inbox", "Work/shared", RoutingTrigger::rule, HistoryAction::move, QStringLiteral("extension")).id();
        }
        QVERIFY(QFile::link(privateFolder, H("Work/swap")));
        const auto before = swapContents(privateFolder);
        {
            Swapper swapper(shared, H("Work/swap"));
            for (const QUuid &id : std::as_const(ids))
                (void)HistoryUndo::undoPlain(*container, id, 7);
            QVERIFY(swapper.swaps() > 0);
        }
        const auto vault = swapContents(VaultManager::vaultDirectory());
        for (auto it = vault.cbegin(); it != vault.cend(); ++it)
            QVERIFY2(!it.value().contains(secret), qPrintable(it.key() + QLatin1Char(' ') + QString::fromUtf8(it.value())));
        QCOMPARE(swapContents(privateFolder), before);
    }

    void undoChains_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QString>("fileAt");    // afterwards
        QTest::addColumn<QString>("olderWhy");  // the older row's refusal, or empty
        const QString later = QStringLiteral("Not undone \u2014 it was changed again later: undo the newer change first");
        const QString trashed = QStringLiteral("Not undone \u2014 the file was moved to the Trash since");
        for (const bool newestFirst : {true, false}) {
            const char *order = newestFirst ? ", newest first" : ", oldest first";
            QTest::addRow("move then rename%s", order) << "move-rename" << newestFirst
                                                        << (newestFirst ? "Inbox/a.pdf" : "Work/b.pdf")
                                                        << (newestFirst ? QString() : later);
            QTest::addRow("rename then rename%s", order) << "rename-rename" << newestFirst
                                                          << (newestFirst ? "Work/a.pdf" : "Work/c.pdf")
                                                          << (newestFirst ? QString() : later);
            QTest::addRow("move then move%s", order) << "move-move" << newestFirst
                                                      << (newestFirst ? "Inbox/a.pdf" : "Work/Acme/a.pdf")
                                                      << (newestFirst ? QString() : later);
            QTest::addRow("handed in then sorted%s", order) << "handed-sorted" << newestFirst
                                                             << (newestFirst ? "Notes/a.pdf" : "Work/a.pdf")
                                                             << (newestFirst ? QString() : later);
            QTest::addRow("move then rename of a folder above it%s", order)
                << "move-parentrename" << newestFirst << (newestFirst ? "Inbox/a.pdf" : "Work/Beta/Invoices/a.pdf")
                << (newestFirst ? QString()
                                : QStringLiteral("Not undone \u2014 its folder was renamed later: undo that change first"));
        }
        QTest::newRow("stash then trash") << "stash-trash" << true << "Trash/a.pdf" << trashed;
    }
    void undoChains()
    {
        QFETCH(QString, chain);
        QFETCH(bool, newestFirst);
        QFETCH(QString, fileAt);
        QFETCH(QString, olderWhy);
        mkdirs(H("Notes"));
        approve({"~/Work", "~/Inbox", "~/Notes"});
        auto container = newStore();
        ModelContext &context = container->mainContext();
        const Instant start = Instant::now();
        int step = 0;
        // Each change a minute after the one before.
        const auto record = [&](const QString &name, const QString &from, const QString &to, HistoryAction action,
                                std::optional<QString> original, RoutingTrigger trigger = RoutingTrigger::rule,
                                std::optional<QString> ruleType = QStringLiteral("extension")) {
            return addRecord(context, name, from, to, trigger, action, ruleType, original, start.addSeconds(60 * ++step)).id();
        };
        QUuid older, newer;
        QString last;
        const QByteArray content("the one file");
        if (chain == "move-rename") {
            older = record("a.pdf", "Inbox", "Work", HistoryAction::move, std::nullopt);
            newer = record("b.pdf", "Work", "Work", HistoryAction::rename, QStringLiteral("a.pdf"));
            last = "Work/b.pdf";
        } else if (chain == "rename-rename") {
            older = record("b.pdf", "Work", "Work", HistoryAction::rename, QStringLiteral("a.pdf"));
            newer = record("c.pdf", "Work", "Work", HistoryAction::rename, QStringLiteral("b.pdf"));
            last = "Work/c.pdf";
        } else if (chain == "move-move") {
            older = record("a.pdf", "Inbox", "Work", HistoryAction::move, std::nullopt);
            newer = record("a.pdf", "Work", "Work/Acme", HistoryAction::move, std::nullopt);
            last = "Work/Acme/a.pdf";
        } else if (chain == "move-parentrename") {
            // Sorted into Acme/Invoices, then Acme renamed in the project's tree.
            older = record("a.pdf", "Inbox", "Work/Acme/Invoices", HistoryAction::move, std::nullopt);
            QVERIFY(QDir().rename(H("Work/Acme"), H("Work/Beta")));
            newer = record("Beta", "Work", "Work", HistoryAction::rename, QStringLiteral("Acme"), RoutingTrigger::drop,
                           HistoryMark::folderTree);
            last = "Work/Beta/Invoices/a.pdf";
        } else if (chain == "handed-sorted") {
            // Moved into the inbox from where the person had it, then sorted.
            older = record("a.pdf", "Notes", "Inbox", HistoryAction::move, QStringLiteral("a.pdf"), RoutingTrigger::drop,
                           QStringLiteral("handed_in"));
            newer = record("a.pdf", "Inbox", "Work", HistoryAction::move, std::nullopt);
            last = "Work/a.pdf";
        } else {
            older = record("a.pdf", "Inbox", "Stash", HistoryAction::move, QStringLiteral("a.pdf"), RoutingTrigger::stash, std::nullopt);
            newer = record("a.pdf", "Stash", "Trash", HistoryAction::trash, QStringLiteral("a.pdf"), RoutingTrigger::stash,
                           QStringLiteral("stash_trash"));
            last = "Trash/a.pdf";
        }
        touch(H(last), content);

        // Each row's Undo as its button runs it: a refusal is told, a row
        // that offers none is left alone.
        const auto undoRow = [&](const QUuid &id) -> QString {
            const auto entry = reread(*container, id);
            if (!entry || !HistoryRowText::canUndoRecordedMove(HistoryRowText::undoFacts(*entry)))
                return QStringLiteral("not offered");
            QString why;
            std::optional<HistoryUndo::Outcome> outcome;
            [](std::shared_ptr<ModelContainer> c, QUuid id, QString *why, std::optional<HistoryUndo::Outcome> *out) -> QCoro::Task<void> {
                auto undoing = HistoryUndo::undo(c, id, false, 7, {}, [why](const QString &w) { *why = w; });
                *out = co_await undoing;
            }(container, id, &why, &outcome);
            [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000); }();
            return why;
        };
        if (newestFirst) {
            const QString newerWhy = undoRow(newer);
            QCOMPARE(newerWhy, chain == "stash-trash" ? QStringLiteral("not offered") : QString());
            QCOMPARE(undoRow(older), olderWhy);
        } else {
            QCOMPARE(undoRow(older), olderWhy);
        }

        // The disk: the file at one place only, whole.
        QFile whole(H(fileAt));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QCOMPARE(whole.readAll(), content);
        for (const QString &place : {"Notes/a.pdf", "Inbox/a.pdf", "Work/a.pdf", "Work/b.pdf", "Work/c.pdf", "Work/Acme/a.pdf",
                                     "Trash/a.pdf", "Work/Acme/Invoices/a.pdf", "Work/Beta/Invoices/a.pdf"})
            QCOMPARE(QFileInfo::exists(H(place)), place == fileAt);
        // The rows: undone exactly when their change was taken back.
        const bool wholeChainUndone = newestFirst && chain != "stash-trash";
        QCOMPARE(reread(*container, older)->isUndone(), wholeChainUndone);
        QCOMPARE(reread(*container, newer)->isUndone(), wholeChainUndone);
    }

    // A stashed file put back by History's Undo ends its stash record with
    // the undo. One put back while nothing cleaned up ends with the next
    // clean-up, which runs at start without the Stash screen; a stashed file
    // that left in any other way keeps its record listed.
    void aStashRecordEndsWithTheUndoThatPutItsFileBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("recordKept");
        QTest::newRow("undone from History") << "undo" << false;
        QTest::newRow("put back before, cleaned up at start") << "earlier" << false;
        QTest::newRow("gone some other way") << "gone" << true;
    }
    void aStashRecordEndsWithTheUndoThatPutItsFileBack()
    {
        QFETCH(QString, how);
        QFETCH(bool, recordKept);
        StashManager::setStashDirectoryForTesting(H("Stash"));
        const auto unfixed = qScopeGuard([] { StashManager::setStashDirectoryForTesting(std::nullopt); });
        QVERIFY(StashManager::ensureStashDirectory());
        touch(H("Stash/s.pdf"), "stashed");
        auto container = newStore();
        DataStore store(container);
        QVERIFY(QCoro::waitFor(store.createStashEntry("s.pdf", "pdf", 7, H("Inbox"), H("Stash/s.pdf"), 7, std::nullopt)));
        const QUuid id = addRecord(container->mainContext(), "s.pdf", "Inbox", "Stash", RoutingTrigger::stash,
                                   HistoryAction::move, std::nullopt, QStringLiteral("s.pdf")).id();
        const auto stashRecords = [&] {
            auto context = container->makeContext();
            return (*context)->fetch<StashEntry>().value().size();
        };
        QCOMPARE(stashRecords(), size_t(1));

        if (how == "undo") {
            QStringList ignored;
            QCOMPARE(runUndo(container, id, false, &ignored), HistoryUndo::Outcome::undone);
            QVERIFY(QFileInfo::exists(H("Inbox/s.pdf")));
        } else {
            if (how == "earlier") {
                QVERIFY(QFile::rename(H("Stash/s.pdf"), H("Inbox/s.pdf")));
                QVERIFY(ChatMoveJournalCore(container->mainContext()).markUndone(id));
            } else {
                QVERIFY(QFile::remove(H("Stash/s.pdf")));
            }
            QCOMPARE(stashRecords(), size_t(1));
            QCoro::waitFor(StashLifecycle::shared().cleanUp(container));
        }
        QCOMPARE(stashRecords(), size_t(recordKept ? 1 : 0));
    }

    // An undo that cannot run says why on its row and in the log, and a row
    // whose file is known gone offers no Undo again: the folder the file was
    // filed into became a link out of the approved folders (or into a
    // private place, which the search does not enter), or the stashed file
    // was put into the Trash since.
    void aRefusedUndoSaysWhyInTheRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("offeredAfter");
        const QString outside = QStringLiteral("Not undone \u2014 the file is now outside your approved folders");
        QTest::newRow("folder now a link out of the approved folders") << "link" << outside << true;
        QTest::newRow("folder now a link into a private place") << "private" << outside << true;
        QTest::newRow("a renamed folder, its place now a link out of the approved folders")
            << "folderLink" << QStringLiteral("Not undone \u2014 the folder is now outside your approved folders") << true;
        QTest::newRow("stashed, then trashed from the Stash")
            << "trashed" << QStringLiteral("Not undone \u2014 the file was moved to the Trash since") << false;
    }
    void aRefusedUndoSaysWhyInTheRow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QFETCH(bool, offeredAfter);
        auto container = newStore();
        HistoryEntry entry = [&] {
            if (kind == "trashed") {
                touch(H("Stash/a.pdf"), "content");
                return addRecord(container->mainContext(), "a.pdf", "Inbox", "Stash", RoutingTrigger::stash, HistoryAction::move,
                                 std::nullopt, QStringLiteral("a.pdf"));
            }
            const QString outside = kind == "private" ? H(".private/Dest") : H("Outside/Dest");
            mkdirs(outside);
            touch(outside + "/a.pdf", "content");
            [&] { QVERIFY(QFile::link(outside, H("Work/Dest"))); }();
            if (kind == "folderLink") {
                mkdirs(outside + "/Beta");
                return addRecord(container->mainContext(), "Beta", "Work/Dest", "Work/Dest", RoutingTrigger::drop,
                                 HistoryAction::rename, HistoryMark::folderTree, QStringLiteral("Acme"));
            }
            return addRecord(container->mainContext(), "a.pdf", "Inbox", "Work/Dest", RoutingTrigger::rule,
                             HistoryAction::move, QStringLiteral("extension"));
        }();
        if (kind == "trashed") {
            // As the Stash's trash leaves it: the file in the Trash, and a
            // finished trash record from the stash folder.
            mkdirs(H("Trash"));
            QVERIFY(QFile::rename(H("Stash/a.pdf"), H("Trash/a.pdf")));
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = "a.pdf";
            init.fileExtension = "pdf";
            init.sourcePath = H("Stash");
            init.destinationPath = H("Trash");
            init.trigger = RoutingTrigger::stash;
            init.action = HistoryAction::trash;
            init.ruleType = QStringLiteral("stash_trash");
            init.originalFilename = "a.pdf";
            init.currentFilePath = H("Trash/a.pdf");
            init.timestamp = Instant::now().addSeconds(60);
            HistoryEntry trash(init);
            container->mainContext().insert(trash);
            QVERIFY(container->mainContext().save());
        }
        Listed listed(container);
        HistoryListModel &model = listed.model;
        QTRY_COMPARE(model.count(), kind == "trashed" ? 2 : 1);
        const int row = model.data(model.index(0), HistoryListModel::EntryIdRole).toString()
                == entry.id().toString(QUuid::WithoutBraces) ? 0 : 1;
        QCOMPARE(model.data(model.index(row), HistoryListModel::UndoRefusalRole).toString(), QString());

        const LogCapture log;
        QSignalSpy finished(&model, &HistoryListModel::undoFinished);
        model.undo(row);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QCOMPARE(model.data(model.index(row), HistoryListModel::UndoRefusalRole).toString(), why);
        QVERIFY(log.contains(QStringLiteral("refused: ") + why));
        QVERIFY(!log.contains(QStringLiteral("a.pdf")));
        QCOMPARE(!model.data(model.index(row), HistoryListModel::InactiveRole).toBool(), offeredAfter);
        // Nothing moved, nothing marked.
        QVERIFY(!QFileInfo::exists(H("Inbox/a.pdf")));
        QVERIFY(!reread(*container, entry.id())->isUndone());

        if (kind == "trashed") {
            // Looked at afresh, the row of the trashed file offers no Undo at all.
            HistoryListModel fresh;
            fresh.setServices(&listed.services);
            QTRY_COMPARE(fresh.count(), 2);
            QSignalSpy rechecked(&fresh, &HistoryListModel::rechecked);
            fresh.recheck(row);
            QVERIFY(rechecked.wait());
            QVERIFY(fresh.data(fresh.index(row), HistoryListModel::InactiveRole).toBool());
        }
    }

    // A file the inbox card put into the Trash, taken back from its line by
    // a click: the very file comes out of the Trash with its record, so it
    // is not there twice. The vault's copy goes back only when the Trash no
    // longer holds that file; another file in its place, or the file changed
    // there, stays in the Trash untouched. Where its name was taken meanwhile
    // it comes back numbered, and its line names it so.
    void aTrashUndoneTakesTheFileOutOfTheTrash_data()
    {
        QTest::addColumn<QString>("since");    // what became of the item in the Trash
        QTest::addColumn<bool>("nameTaken");   // a new file holds its name in the inbox
        QTest::addColumn<bool>("sameFile");    // the very file came back, not a copy
        QTest::addColumn<bool>("otherStays");  // what lies in its place stays, with its record
        QTest::newRow("still in the Trash") << "kept" << false << true << false;
        QTest::newRow("still in the Trash, its name taken") << "kept" << true << true << false;
        // As a trash recorded before the record kept the file's identity: its bytes tell.
        QTest::newRow("still in the Trash, the record keeping no identity") << "keptUnnamed" << false << true << false;
        QTest::newRow("another file in its place, the record keeping no identity") << "replacedUnnamed" << false << false << true;
        QTest::newRow("the Trash emptied") << "emptied" << false << false << false;
        QTest::newRow("only its record left") << "recordLeft" << false << false << false;
        QTest::newRow("another file in its place") << "replaced" << false << false << true;
        QTest::newRow("changed in the Trash") << "changed" << false << false << true;
        QTest::newRow("the Trash emptied, its name taken") << "emptied" << true << false << false;
    }
    void aTrashUndoneTakesTheFileOutOfTheTrash()
    {
        QFETCH(QString, since);
        QFETCH(bool, nameTaken);
        QFETCH(bool, sameFile);
        QFETCH(bool, otherStays);
        auto container = newStore();
        const QByteArray words = "the plan, in full";
        touch(H("Inbox/secretplan.txt"), words);
        const auto trashed = InboxTrash::trash(*container, H("Inbox/secretplan.txt"), 7);
        QVERIFY2(trashed, qPrintable(trashed.error()));
        const QString item = *trashed;
        const QString record = QDir::cleanPath(QFileInfo(item).path() + "/../info/" + QFileInfo(item).fileName() + ".trashinfo");
        QVERIFY(QFileInfo::exists(item) && QFileInfo::exists(record));
        const auto inode = [](const QString &path) {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t trashedInode = inode(item);
        // Held open, the trashed file keeps its inode number even once it is
        // removed, so a file made afterwards cannot be given that number and
        // pass for the very file.
        QFile heldOpen(item);
        QVERIFY(heldOpen.open(QIODevice::ReadOnly));
        if (since.endsWith("Unnamed")) {
            HistoryEntry entry = container->mainContext().fetch<HistoryEntry>().value().front();
            entry.setIdentityDeviceId(std::nullopt);
            entry.setIdentityFileId(std::nullopt);
            entry.setIdentityFileSize(std::nullopt);
            entry.setIdentityModifiedAt(std::nullopt);
            QVERIFY(container->mainContext().save());
            since.chop(7);
        }
        if (since == "emptied" || since == "recordLeft" || since == "replaced")
            QVERIFY(QFile::remove(item));
        if (since == "emptied")
            QVERIFY(QFile::remove(record));
        if (since == "replaced")
            touch(item, "another file trashed under the same name");
        if (since == "changed") {
            QFile grown(item);
            QVERIFY(grown.open(QIODevice::Append));
            QVERIFY(grown.write(" and more") > 0);
        }
        if (nameTaken)
            touch(H("Inbox/secretplan.txt"), "a new plan");

        Screen screen(container);
        QVERIFY(shownLine(screen));
        QQuickWindow *window = screen.window;
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QVERIFY(model);
        const QUuid id = QUuid::fromString(model->data(model->index(0), HistoryListModel::EntryIdRole).toString());
        QTRY_VERIFY(lineOf(window, id));
        QSignalSpy finished(model, &HistoryListModel::undoFinished);
        QQuickItem *undo = pointAtUndo(window, id);
        QVERIFY(undo && undo->isEnabled());
        click(window, undo);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(finished.at(0).at(1).toBool());

        const QString back = H(nameTaken ? "Inbox/secretplan (1).txt" : "Inbox/secretplan.txt");
        QFile returned(back);
        QVERIFY(returned.open(QIODevice::ReadOnly));
        QCOMPARE(returned.readAll(), words);
        QCOMPARE(inode(back) == trashedInode, sameFile);
        // Nothing of it is left in the Trash; what took its place there stays whole.
        QCOMPARE(QFileInfo::exists(item), otherStays);
        QCOMPARE(QFileInfo::exists(record), otherStays);
        if (otherStays) {
            QFile other(item);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QVERIFY(other.readAll() != words);
        }
        if (nameTaken) {
            QFile kept(H("Inbox/secretplan.txt"));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("a new plan"));
        }
        // The line names the file as it is now, and where it speaks of the
        // undo, says it came back under that name.
        const QStringList shown = nameTaken ? QStringList{"secretplan (1).txt", "in ~/Inbox as secretplan (1).txt"}
                                            : QStringList{"secretplan.txt", "in ~/Inbox"};
        QTRY_COMPARE(lineReads(lineOf(window, id)), shown);
        QVERIFY(lineOf(window, id)->property("isUndone").toBool());
        if (nameTaken && since == "kept")
            shootScreen(window, QStringLiteral("history-trash-undone-numbered"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A line chosen stays chosen when the rows are remade under it (a search
    // landing, the whole list read after its first screenful): with its
    // actions, not a list with nothing chosen that Tab walks past.
    void aChosenLineStaysChosenWhenTheRowsAreRemade()
    {
        auto container = newStore();
        ModelContext &context = container->mainContext();
        const QUuid report = addRecord(context, "report.pdf", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move,
                                       QStringLiteral("extension")).id();
        addRecord(context, "notes.txt", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move, QStringLiteral("extension"));
        QVERIFY(context.save());
        Screen screen(container);
        QQuickWindow *window = screen.show();
        QVERIFY(window);
        QTRY_VERIFY(lineOf(window, report));
        click(window, lineOf(window, report));
        QTRY_VERIFY(lineOf(window, report)->property("selected").toBool());
        QQuickItem *search = itemsNamed(window, QStringLiteral("historySearch")).value(0);
        QVERIFY(search);
        click(window, search);
        QTRY_VERIFY(search->hasActiveFocus());
        for (const Qt::Key key : {Qt::Key_R, Qt::Key_E, Qt::Key_P})
            QTest::keyClick(window, key);
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QTRY_COMPARE(model->count(), 1);
        QTRY_VERIFY(lineOf(window, report));
        QVERIFY(lineOf(window, report)->property("selected").toBool());
        QTRY_VERIFY(std::ranges::any_of(itemsNamed(window, QStringLiteral("historyUndoButton")), [](QQuickItem *undo) {
            return undo->isVisible();
        }));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A folder renamed twice in a project's tree, Contracts to Deals to
    // Agreements, as its lines show it and as their Undo buttons take it
    // back, clicked: each line tells its own rename whatever the folder is
    // called now; a rename's Undo needs no backup and reads plainly; the
    // older line's refusal goes once the newer rename is undone, without
    // another click; an undone line says where the folder is now.
    void aFolderRenamedTwiceIsToldAndUndoneAsItHappened()
    {
        auto container = newStore();
        ModelContext &context = container->mainContext();
        mkdirs(H("Work/Acme/Agreements"));
        touch(H("Work/Acme/Agreements/terms.txt"), "kept inside");
        const Instant start = Instant::now().addSeconds(-600);
        const auto rename = [&](const QString &from, const QString &to, int minute) {
            HistoryEntry row = addRecord(context, to, "Work/Acme", "Work/Acme", RoutingTrigger::drop, HistoryAction::rename,
                                         HistoryMark::folderTree, from, start.addSeconds(60 * minute));
            // Where the folder is now, as a look for it records.
            row.setCurrentFilePath(H("Work/Acme/Agreements"));
            [&] { QVERIFY(context.save()); }();
            return row.id();
        };
        const QUuid older = rename("Contracts", "Deals", 1);
        const QUuid newer = rename("Deals", "Agreements", 2);

        Screen screen(container);
        QQuickWindow *window = screen.show();
        QVERIFY(window);
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QVERIFY(model);
        QTRY_VERIFY(lineOf(window, older) && lineOf(window, newer));
        // Once each line's look for the folder has found it: asked again
        // here, as the looks the lines asked for as they were made may have
        // landed before this test could listen.
        QSignalSpy looked(model, &HistoryListModel::rechecked);
        for (const QUuid &id : {older, newer})
            model->recheck(lineOf(window, id)->property("index").toInt());
        const auto lookedAt = [&](const QUuid &id) {
            return std::ranges::any_of(looked, [&](const QList<QVariant> &call) {
                return QUuid::fromString(call.at(0).toString()) == id;
            });
        };
        QTRY_VERIFY(lookedAt(older) && lookedAt(newer));
        QCOMPARE(lineReads(lineOf(window, older)), (QStringList{"Contracts → Deals", "in ~/Work/Acme"}));
        QCOMPARE(lineReads(lineOf(window, newer)), (QStringList{"Deals → Agreements", "in ~/Work/Acme"}));
        for (const QUuid &id : {older, newer}) {
            QQuickItem *undo = pointAtUndo(window, id);
            QVERIFY(undo);
            QCOMPARE(undo->property("help").toString(), QStringLiteral("Undo"));
            QCOMPARE(undo->opacity(), 1.0);
            QVERIFY(undo->isEnabled());
        }

        // The older first: refused, with the reason on its line.
        QSignalSpy finished(model, &HistoryListModel::undoFinished);
        click(window, pointAtUndo(window, older));
        QTRY_COMPARE(finished.size(), 1);
        const QString later = QStringLiteral("Not undone \u2014 it was changed again later: undo the newer change first");
        QTRY_COMPARE(refusalOn(lineOf(window, older)), later);
        QVERIFY(QFileInfo::exists(H("Work/Acme/Agreements/terms.txt")));

        // The newer: undone; the older line's refusal goes with its cause.
        click(window, pointAtUndo(window, newer));
        QTRY_COMPARE(finished.size(), 2);
        QVERIFY(finished.at(1).at(1).toBool());
        QVERIFY(QFileInfo::exists(H("Work/Acme/Deals/terms.txt")));
        QTRY_COMPARE(refusalOn(lineOf(window, older)), QString());
        QTRY_COMPARE(lineReads(lineOf(window, newer)), (QStringList{"Deals → Agreements", "in ~/Work/Acme"}));
        QVERIFY(lineOf(window, newer)->property("isUndone").toBool());
        QCOMPARE(lineReads(lineOf(window, older)), (QStringList{"Contracts → Deals", "in ~/Work/Acme"}));
        shootScreen(window, QStringLiteral("history-renamed-twice-newer-undone"));

        // Then the older: the folder has its first name, both lines undone.
        click(window, pointAtUndo(window, older));
        QTRY_COMPARE(finished.size(), 3);
        QVERIFY(finished.at(2).at(1).toBool());
        QFile inside(H("Work/Acme/Contracts/terms.txt"));
        QVERIFY(inside.open(QIODevice::ReadOnly));
        QCOMPARE(inside.readAll(), QByteArray("kept inside"));
        QVERIFY(!QFileInfo::exists(H("Work/Acme/Deals")));
        QVERIFY(!QFileInfo::exists(H("Work/Acme/Agreements")));
        QTRY_VERIFY(lineOf(window, older)->property("isUndone").toBool());
        QCOMPARE(refusalOn(lineOf(window, older)), QString());
        QVERIFY(reread(*container, older)->isUndone() && reread(*container, newer)->isUndone());
        shootScreen(window, QStringLiteral("history-renamed-twice-undone"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // An undone line says where its item is now, the folder it went back
    // to, in place of where it had been filed.
    void anUndoneLineSaysWhereItIsNow_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("back"); // where the undo put it; empty: as a record undone before that was kept
        const int move = int(HistoryAction::move), rename = int(HistoryAction::rename);
        QTest::newRow("a file moved") << move << "a.pdf" << "" << "Inbox" << "Work/Acme/Invoices" << "in ~/Inbox" << "";
        QTest::newRow("a file moved from deep down") << move << "a.pdf" << "" << "Work/Acme/Invoices" << "Work" << "in Acme/Invoices" << "";
        QTest::newRow("a file renamed") << rename << "b.pdf" << "a.pdf" << "Work/Acme" << "Work/Acme" << "in ~/Work/Acme" << "";
        QTest::newRow("a file handed in") << move << "a.pdf" << "a.pdf" << "Notes" << "Inbox" << "in ~/Notes" << "";
        QTest::newRow("a file moved, back under its own name")
            << move << "a.pdf" << "" << "Inbox" << "Work" << "in ~/Inbox" << "Inbox/a.pdf";
        QTest::newRow("a file moved, back under a numbered name")
            << move << "a.pdf" << "" << "Inbox" << "Work" << "in ~/Inbox as a (2).pdf" << "Inbox/a (2).pdf";
        QTest::newRow("a file renamed, back under a numbered name")
            << rename << "b.pdf" << "a.pdf" << "Work/Acme" << "Work/Acme" << "in ~/Work/Acme as a (1).pdf" << "Work/Acme/a (1).pdf";
        QTest::newRow("a file moved, now under another name elsewhere")
            << move << "a.pdf" << "" << "Inbox" << "Work" << "in ~/Inbox" << "Work/a (1).pdf";
    }
    void anUndoneLineSaysWhereItIsNow()
    {
        QFETCH(int, action);
        QFETCH(QString, name);
        QFETCH(QString, original);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, place);
        QFETCH(QString, back);
        auto container = newStore();
        HistoryEntry row = addRecord(container->mainContext(), name, from, to, RoutingTrigger::rule, HistoryAction(action),
                                     QStringLiteral("extension"), original.isEmpty() ? std::nullopt : std::optional(original));
        row.setIsUndone(true);
        if (!back.isEmpty())
            row.setCurrentFilePath("~/" + back);
        QVERIFY(container->mainContext().save());
        Screen screen(container);
        QVERIFY(shownLine(screen));
        QQuickWindow *window = screen.window;
        QTRY_VERIFY(lineOf(window, row.id()));
        QCOMPARE(lineReads(lineOf(window, row.id())).value(1), place);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void groupUndoTakesBackEveryMember()
    {
        auto container = newStore();
        const QStringList roots = {H("Work"), H("Inbox")};
        ChatMoveJournalCore journal(container->mainContext());
        QList<QUuid> ids;
        for (const QString name : {"one.txt", "two.txt", "three.txt"}) {
            touch(H("Inbox/" + name), name.toUtf8());
            auto move = ChatFileMove::prepare(H("Inbox/" + name), H("Work/" + name), roots);
            QVERIFY(move && journal.beginChatMove(*move, std::nullopt) && move->perform(roots) && journal.finishChatMove(move->id));
            ids << move->id;
        }
        Listed listed(container);
        HistoryListModel &model = listed.model;
        QTRY_COMPARE(model.count(), 3);
        QSignalSpy finished(&model, &HistoryListModel::undoFinished);
        for (int row = 0; row < 3; ++row)
            model.undo(row);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 10000);
        for (const auto &f : finished)
            QVERIFY(f.at(1).toBool());
        for (const QString name : {"one.txt", "two.txt", "three.txt"})
            QVERIFY(QFileInfo::exists(H("Inbox/" + name)));
        // The list follows the store: every row reads undone.
        QTRY_VERIFY(model.data(model.index(0), HistoryListModel::IsUndoneRole).toBool()
                    && model.data(model.index(1), HistoryListModel::IsUndoneRole).toBool()
                    && model.data(model.index(2), HistoryListModel::IsUndoneRole).toBool());
        // Each says where its file is now: back in the inbox.
        QCOMPARE(model.data(model.index(0), HistoryListModel::DestinationLabelRole).toString(), QStringLiteral("~/Inbox"));
    }

    // The Undo button says so where its undo needs the vault's backup and
    // the vault no longer holds it: only the inbox card's trash comes back
    // from its copy. A move or a rename goes back by moving the item itself,
    // so a backup lost (or one a rename never had) leaves its Undo plain.
    // The list shows records read by a worker's context that is gone by then.
    void undoButtonTellsOfTheBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("limit"); // 0: the whole History; else the dashboard's newest few
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("dimmed");
        const QString plain = QStringLiteral("Undo"), expired = QStringLiteral("Undo (vault expired — no backup)");
        for (const int limit : {0, 20}) {
            const char *where = limit ? ", newest few" : "";
            QTest::addRow("journalled move, backed up%s", where) << "journal" << limit << plain << false;
            QTest::addRow("recorded move without a backup%s", where) << "move" << limit << plain << false;
            QTest::addRow("file renamed, never backed up%s", where) << "rename" << limit << plain << false;
            QTest::addRow("folder renamed in the tree%s", where) << "folder" << limit << plain << false;
            QTest::addRow("inbox trash whose vault copy expired%s", where) << "inboxTrash" << limit << expired << true;
        }
    }
    void undoButtonTellsOfTheBackup()
    {
        QFETCH(QString, kind);
        QFETCH(int, limit);
        QFETCH(QString, help);
        QFETCH(bool, dimmed);
        auto container = newStore();
        ModelContext &context = container->mainContext();
        if (kind == "journal") {
            const QStringList roots = {H("Work"), H("Inbox")};
            touch(H("Inbox/a.pdf"), "a");
            ChatMoveJournalCore journal(context);
            auto move = ChatFileMove::prepare(H("Inbox/a.pdf"), H("Work/a.pdf"), roots);
            QVERIFY(move && journal.beginChatMove(*move, std::nullopt) && move->perform(roots) && journal.finishChatMove(move->id));
        } else if (kind == "move") {
            touch(H("Work/a.pdf"), "a");
            addRecord(context, "a.pdf", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move, QStringLiteral("extension"));
        } else if (kind == "rename") {
            touch(H("Work/b.pdf"), "b");
            addRecord(context, "b.pdf", "Work", "Work", RoutingTrigger::llm, HistoryAction::rename, QStringLiteral("rename"),
                      QStringLiteral("a.pdf"));
        } else if (kind == "folder") {
            mkdirs(H("Work/Deals"));
            addRecord(context, "Deals", "Work", "Work", RoutingTrigger::drop, HistoryAction::rename, HistoryMark::folderTree,
                      QStringLiteral("Contracts"));
        } else {
            addRecord(context, "a.pdf", "Inbox", "Trash", RoutingTrigger::inbox, HistoryAction::trash, HistoryRowText::kInboxTrash,
                      QStringLiteral("a.pdf"));
        }
        HistoryScreenServices services;
        services.container = container;
        HistoryListModel model;
        model.setLimit(limit);
        model.setServices(&services);
        QTRY_COMPARE(model.count(), 1);
        QCOMPARE(model.data(model.index(0), HistoryListModel::UndoHelpRole).toString(), help);
        QCOMPARE(model.data(model.index(0), HistoryListModel::UndoDimmedRole).toBool(), dimmed);
        QVERIFY(model.data(model.index(0), HistoryListModel::UndoEnabledRole).toBool());
    }

    void fileActions_data()
    {
        QTest::addColumn<QString>("where");   // the file's folder; "" when it is gone
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("asked");   // what the arrival flow was handed
        QTest::addColumn<bool>("inactive");
        QTest::addColumn<QString>("name"); // the row's entry; a trailing "/" makes it a folder
        QTest::newRow("ask hands the file over") << "Work" << "ask" << "Work/report|file" << false << "report";
        QTest::newRow("ask of a file outside the approved folders") << "Outside" << "ask" << "" << false << "report";
        QTest::newRow("ask of a file gone") << "" << "ask" << "" << true << "report";
        QTest::newRow("open of a file gone") << "" << "open" << "" << true << "report";
        // What is handed over is typed by what it is, not by its name.
        QTest::newRow("ask of a folder named as a PDF") << "Work" << "ask" << "Work/dir.pdf|" << false << "dir.pdf/";
    }
    void fileActions()
    {
        QFETCH(QString, where);
        QFETCH(QString, action);
        QFETCH(QString, asked);
        QFETCH(bool, inactive);
        QFETCH(QString, name);
        auto container = newStore();
        const QString folder = where.isEmpty() ? QStringLiteral("Work") : where;
        const bool isFolder = name.endsWith(u'/');
        name.chop(isFolder ? 1 : 0);
        touch(H(folder + '/' + name + (isFolder ? "/page.txt" : "")), "r");
        addRecord(container->mainContext(), name, "Inbox", folder, RoutingTrigger::rule, HistoryAction::move, QStringLiteral("extension"));
        if (where.isEmpty())
            QVERIFY(QFile::remove(H(folder + '/' + name)));
        RecordingScreenDoor door;
        HistoryScreenServices services;
        services.container = container;
        services.screenDoor = &door;
        HistoryListModel model;
        model.setServices(&services);
        QTRY_COMPARE(model.count(), 1);
        QSignalSpy located(&model, &HistoryListModel::located);
        if (action == "ask")
            model.ask(0);
        else
            model.open(0);
        QTRY_COMPARE_WITH_TIMEOUT(located.count(), 1, 10000);
        QCOMPARE(door.asked, asked.isEmpty() ? QStringList() : QStringList{H(asked)});
        QCOMPARE(model.data(model.index(0), HistoryListModel::InactiveRole).toBool(), inactive);
    }

    void recheckFollowsTheFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("inactive");
        QTest::newRow("still there") << "none" << "a.pdf" << "Acme/Invoices" << false;
        QTest::newRow("gone, the record holds clues") << "gone" << "a.pdf" << "Acme/Invoices" << false;
        QTest::newRow("gone, no clues left") << "goneNoClues" << "a.pdf" << "Acme/Invoices" << true;
    }
    void recheckFollowsTheFile()
    {
        QFETCH(QString, change);
        QFETCH(QString, name);
        QFETCH(QString, destination);
        QFETCH(bool, inactive);
        auto container = newStore();
        touch(H("Work/Acme/Invoices/a.pdf"), "a");
        HistoryEntry entry = addRecord(container->mainContext(), "a.pdf", "Inbox", "Work/Acme/Invoices", RoutingTrigger::rule,
                                       HistoryAction::move, QStringLiteral("extension"));
        if (change != "none")
            QVERIFY(QFile::remove(H("Work/Acme/Invoices/a.pdf")));
        if (change == "goneNoClues") {
            entry.setCurrentFilePath(std::nullopt);
            QVERIFY(container->mainContext().save());
        }
        Listed listed(container);
        HistoryListModel &model = listed.model;
        QTRY_COMPARE(model.count(), 1);
        // Read before the look, as a shown row reads it.
        QCOMPARE(model.data(model.index(0), HistoryListModel::InactiveRole).toBool(), false);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy looked(&model, &HistoryListModel::rechecked);
        model.recheck(0);
        QVERIFY(looked.wait());
        QCOMPARE(model.data(model.index(0), HistoryListModel::FilenameRole).toString(), name);
        QCOMPARE(model.data(model.index(0), HistoryListModel::DestinationLabelRole).toString(), destination);
        QCOMPARE(model.data(model.index(0), HistoryListModel::InactiveRole).toBool(), inactive);
        // The row is told only what it shows differently: here only a line
        // turned inactive looks other than before.
        QCOMPARE(changed.count(), inactive ? 1 : 0);
        if (inactive)
            QCOMPARE(changed.front().at(2).value<QList<int>>(), QList<int>{HistoryListModel::InactiveRole});

        // Another look that finds what this one found leaves the row as it is.
        model.recheck(0);
        QVERIFY(looked.wait());
        QCOMPARE(changed.count(), inactive ? 1 : 0);
        QCOMPARE(model.data(model.index(0), HistoryListModel::InactiveRole).toBool(), inactive);
    }

    // A line at rest holds no buttons. The pointer over it or a click on it
    // brings them; when the pointer leaves a line only pointed at, they fade
    // and go, while a clicked line keeps them. With motion reduced they come
    // and go at once, and neither way warns.
    void buttonsComeWhenALineIsPointedAt_data()
    {
        QTest::addColumn<bool>("clicked");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("pointed at") << false << false;
        QTest::newRow("clicked") << true << false;
        QTest::newRow("pointed at, motion reduced") << false << true;
        QTest::newRow("clicked, motion reduced") << true << true;
    }
    void buttonsComeWhenALineIsPointedAt()
    {
        QFETCH(bool, clicked);
        QFETCH(bool, reduceMotion);
        auto container = newStore();
        touch(H("Work/Acme/Invoices/a.pdf"), "a");
        addRecord(container->mainContext(), "a.pdf", "Inbox", "Work/Acme/Invoices", RoutingTrigger::rule, HistoryAction::move,
                  QStringLiteral("extension"));
        Screen screen(container);
        QQuickItem *name = shownLine(screen);
        QQuickWindow *window = screen.window;
        QVERIFY(name);
        setReduceMotion(screen.engine, reduceMotion);
        QVERIFY(itemsNamed(window, QStringLiteral("historyUndoButton"), false).isEmpty());

        const QPoint over = name->mapToScene(QPointF(name->width() / 2, name->height() / 2)).toPoint();
        QTest::mouseMove(window, over);
        if (clicked)
            QTest::mouseClick(window, Qt::LeftButton, {}, over);
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("historyUndoButton")).size(), 1);
        QQuickItem *undo = itemsNamed(window, QStringLiteral("historyUndoButton")).front();
        QTRY_VERIFY(shownOpacity(undo->parentItem()) > 0.99);
        QVERIFY(undo->isEnabled());

        QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 5));
        if (clicked) {
            // Once the line no longer has the pointer, the buttons are
            // decided: a line that let them go would disable them at once.
            QTRY_VERIFY(!screenPointsAt(undo));
            QCOMPARE(itemsNamed(window, QStringLiteral("historyUndoButton")).size(), 1);
            QVERIFY(undo->isEnabled());
            QVERIFY(shownOpacity(undo->parentItem()) > 0.99);
        } else {
            QTRY_VERIFY(itemsNamed(window, QStringLiteral("historyUndoButton"), false).isEmpty());
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A line about a folder shows a folder, not an unknown file type, and a
    // change made by hand in a project's folder tree, or a file the person
    // handed in from where they kept it, carries no badge (neither was a
    // download); what a sort filed keeps its trigger's badge.
    void folderLinesShowAFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("trigger");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("ruleType");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("badge");
        const QString tree = HistoryMark::folderTree;
        const int drop = int(RoutingTrigger::drop);
        QTest::newRow("made in the tree") << "Contracts" << drop << int(HistoryAction::makeFolder) << tree << true << "";
        QTest::newRow("renamed in the tree") << "Deals" << drop << int(HistoryAction::rename) << tree << true << "";
        QTest::newRow("moved in the tree") << "Deals" << drop << int(HistoryAction::move) << tree << true << "";
        QTest::newRow("trashed in the tree") << "Deals" << drop << int(HistoryAction::trash) << tree << true << "";
        QTest::newRow("made by a sort") << "Invoices" << int(RoutingTrigger::auto_) << int(HistoryAction::makeFolder) << ""
                                        << true << "Download";
        QTest::newRow("file dropped on the tree") << "a.pdf" << drop << int(HistoryAction::move) << tree << false << "";
        QTest::newRow("file handed in from the file manager") << "a.pdf" << drop << int(HistoryAction::move)
                                                              << HistoryMark::handedIn << false << "";
        QTest::newRow("file sorted by a rule") << "a.pdf" << int(RoutingTrigger::rule) << int(HistoryAction::move)
                                               << "extension" << false << "Download";
        // An instruction is labelled by how it came.
        QTest::newRow("file sorted as typed") << "a.pdf" << int(RoutingTrigger::typed) << int(HistoryAction::move) << ""
                                              << false << "Typed";
        QTest::newRow("file sorted as spoken") << "a.pdf" << int(RoutingTrigger::voice) << int(HistoryAction::move) << ""
                                               << false << "Voice";
    }
    void folderLinesShowAFolder()
    {
        QFETCH(QString, name);
        QFETCH(int, trigger);
        QFETCH(int, action);
        QFETCH(QString, ruleType);
        QFETCH(bool, folder);
        QFETCH(QString, badge);
        auto container = newStore();
        if (folder)
            mkdirs(H("Work/Acme/" + name));
        else
            touch(H("Work/Acme/" + name), "%PDF-1.4 a");
        addRecord(container->mainContext(), name, "Work", "Work/Acme", RoutingTrigger(trigger), HistoryAction(action),
                  ruleType.isEmpty() ? std::nullopt : std::optional<QString>(ruleType), QStringLiteral("Old"));
        Screen screen(container);
        QVERIFY(shownLine(screen));
        QQuickWindow *window = screen.window;
        QCOMPARE(itemsNamed(window, QStringLiteral("historyFolderChip")).size(), folder ? 1 : 0);
        const QList<QQuickItem *> fileChips = itemsNamed(window, QStringLiteral("fileChipSymbol"));
        QCOMPARE(fileChips.size(), folder ? 0 : 1);
        if (!folder)
            QCOMPARE(fileChips.front()->property("name").toString(), QStringLiteral("document"));
        const QList<QQuickItem *> badges = itemsNamed(window, QStringLiteral("historyRowBadge"));
        QCOMPARE(badges.size(), badge.isEmpty() ? 0 : 1);
        if (!badge.isEmpty())
            QCOMPARE(badges.front()->childItems().front()->property("text").toString(), badge);
        shootScreen(window, "history-folder-" + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // What the chat answered, quoted on a line, is shown on one line as it
    // was written: a direction control and a line break are shown as marks,
    // never obeyed, and markup stays text.
    void aQuoteIsShownNotObeyed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QStringList>("shown"); // pieces the quote shows, in order
        QTest::newRow("override in the answer")
            << QString::fromUtf16(u"bill\u202Etxt.exe") << QString::fromUtf16(u"Moved bill\u202Etxt.exe.")
            << QStringList{"\u201C", "Moved bill", "\\u202E", "txt.exe.", "\u201D"};
        QTest::newRow("override, markup and a second line")
            << "2024-03 Telekom.pdf" << QString::fromUtf16(u"Filed and renamed. \u202Eevil\u202C <b>bold</b>\nsecond line")
            << QStringList{"Filed and renamed. ", "\\u202E", "evil", "\\u202C", " <b>bold</b>", "\u23CE", "second line"};
    }
    void aQuoteIsShownNotObeyed()
    {
        QFETCH(QString, name);
        QFETCH(QString, quote);
        QFETCH(QStringList, shown);
        auto container = newStore();
        touch(H("Work/Acme/" + name), "%PDF-1.4 a");
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = name;
        init.fileExtension = QFileInfo(name).suffix();
        init.sourcePath = QStringLiteral("~/Inbox");
        init.destinationPath = QStringLiteral("~/Work/Acme");
        init.currentFilePath = H("Work/Acme/" + name);
        init.trigger = RoutingTrigger::llm;
        init.action = HistoryAction::move;
        init.ruleType = QStringLiteral("chat_transaction");
        init.voiceQuote = quote;
        init.timestamp = Instant::now();
        container->mainContext().insert(HistoryEntry(init));
        QVERIFY(container->mainContext().save());
        Screen screen(container);
        QVERIFY(shownLine(screen));
        QQuickWindow *window = screen.window;
        const QList<QQuickItem *> quotes = itemsNamed(window, QStringLiteral("historyRowQuote"));
        QCOMPARE(quotes.size(), 1);
        QVERIFY(quotes.front()->isVisible());
        const QString text = quotes.front()->property("text").toString();
        for (const char16_t obeyed : {u'\u202E', u'\u202C', u'\n'})
            QVERIFY2(!text.contains(QChar(obeyed)), qPrintable(text));
        qsizetype at = 0;
        for (const QString &piece : shown) {
            const qsizetype found = text.indexOf(piece, at);
            QVERIFY2(found >= 0, qPrintable(piece + " in " + text));
            at = found + piece.size();
        }
        QCOMPARE(quotes.front()->property("lineCount").toInt(), 1);
        const QString shownName = itemsNamed(window, QStringLiteral("historyRowName")).front()->property("text").toString();
        QVERIFY(!shownName.contains(QChar(0x202E)));
        shootScreen(window, "history-quote-" + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // ---- a row hands out its file ---------------------------------------------

    // Space over a row previews its file, and dragging the row drags out the
    // file itself as a copy; a row without a file there hands out nothing.
    void rowHandsOutItsFile_data() { addHandOutCases(); }
    void rowHandsOutItsFile()
    {
        QFETCH(QString, change);
        QFETCH(bool, handed);
        auto container = newStore();
        const QString file = touch(H("Work/Acme/Invoices/a.pdf"), "%PDF-1.4 a");
        HistoryEntry entry = addRecord(container->mainContext(), "a.pdf", "Inbox", "Work/Acme/Invoices", RoutingTrigger::rule,
                                       HistoryAction::move, QStringLiteral("extension"));
        QVERIFY(changeFiledFile(change, file, H("Work/elsewhere.pdf")));
        if (change == "undone") {
            entry.setIsUndone(true);
            QVERIFY(container->mainContext().save());
        }
        Screen screen(container);
        QQuickItem *line = shownLine(screen);
        QQuickWindow *window = screen.window;
        QVERIFY(line);
        const HandedOut out = handOut(screen.engine, window, line);
        QCOMPARE(out.previewed, handed ? file : QString());
        QCOMPARE(out.dragged, handed ? QStringList{file} : QStringList());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // ---- arranged off the main thread ---------------------------------------

    // The list keeps what its order needs of each record and reads a record
    // itself only for a row in view. A record taken from the store after the
    // list was read: its row, looked at before the list reads again, shows
    // nothing of it and offers nothing, and the next read drops it.
    void aRecordGoneSinceTheReadShowsNothing()
    {
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("recent"));
        auto container = newStore();
        touch(H("Work/a.pdf"), "a");
        touch(H("Work/b.pdf"), "b");
        addRecord(container->mainContext(), "a.pdf", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move,
                  QStringLiteral("extension"));
        HistoryEntry newest = addRecord(container->mainContext(), "b.pdf", "Inbox", "Work", RoutingTrigger::rule,
                                        HistoryAction::move, QStringLiteral("extension"));
        Listed listed(container);
        HistoryListModel &model = listed.model;
        QTRY_COMPARE(model.count(), 2);
        container->mainContext().remove(newest);
        QVERIFY(container->mainContext().save());

        QCOMPARE(model.data(model.index(0), HistoryListModel::FilenameRole).toString(), QString());
        QVERIFY(model.data(model.index(0), HistoryListModel::InactiveRole).toBool());
        QVERIFY(!model.data(model.index(0), HistoryListModel::UndoEnabledRole).toBool());
        QCOMPARE(model.filePath(0), QString());
        QTRY_COMPARE(model.count(), 1);
        QCOMPARE(model.data(model.index(0), HistoryListModel::FilenameRole).toString(), QStringLiteral("a.pdf"));
        QCOMPARE(model.filePath(0), H("Work/a.pdf"));
    }

    // A new search, filter or order arranges the records already read; only
    // a save of the store reads them again.
    // A history longer than one read's page, many records sharing a moment:
    // every record is listed once, none twice, none lost between pages.
    void aLongHistoryIsReadWhole()
    {
        auto container = newStore();
        ModelContext &context = container->mainContext();
        const Instant moment = Instant::now();
        constexpr int kRecords = 4'501;
        for (int i = 0; i < kRecords; ++i) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("file-%1.pdf").arg(i, 5, 10, QLatin1Char('0'));
            init.fileExtension = QStringLiteral("pdf");
            init.sourcePath = QStringLiteral("~/Inbox");
            init.destinationPath = QStringLiteral("~/Work");
            init.timestamp = moment.addSeconds(-(i % 7)); // long runs of equal times
            context.insert(HistoryEntry(init));
        }
        QVERIFY(context.save());
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("name"));
        Listed listed(container);
        HistoryListModel &model = listed.model;
        QTRY_COMPARE(model.count(), kRecords);
        const QStringList shown = shownNames(model);
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), kRecords);
        QCOMPARE(shown.first(), QStringLiteral("file-00000.pdf"));
        QCOMPARE(shown.last(), QStringLiteral("file-04500.pdf"));
    }

    // A long history opens on its first screenful, read in the list's own
    // order, with every row counted: the rest fills in without moving the
    // rows shown, and a search typed meanwhile shows nothing unchecked.
    // The list's orders; "oldest" is newest day first, oldest first inside
    // it: no order of the store's.
    static void addSortKeys()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("recent") << "recent";
        QTest::newRow("size") << "size";
        QTest::newRow("oldest") << "oldest";
    }
    void aFirstScreenfulShowsBeforeTheWholeRead_data() { addSortKeys(); }
    void aFirstScreenfulShowsBeforeTheWholeRead()
    {
        QFETCH(QString, key);
        constexpr int kRecords = HistoryListModel::kFirstScreenRows + 240;
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), key);
        auto container = newStore();
        ModelContext &context = container->mainContext();
        const Instant now = Instant::now();
        for (int i = 0; i < kRecords; ++i) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("file-%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
            init.fileExtension = QStringLiteral("pdf");
            init.fileSize = 1000 + (i * 7919) % 500; // sizes repeat, in no order
            init.sourcePath = QStringLiteral("~/Inbox");
            init.destinationPath = QStringLiteral("~/Work");
            init.timestamp = now.addSeconds(-qint64((i * 104729) % kRecords) * 600 - (i % 3)); // saved out of order
            context.insert(HistoryEntry(init));
        }
        QVERIFY(context.save());
        // The whole arrangement, as the list shows it once all is read.
        Listed whole(container);
        const HistoryListModel &reference = whole.model;
        QTRY_VERIFY(reference.ready());
        const QStringList expected = shownNames(reference);
        QCOMPARE(expected.size(), kRecords);

        HeldRead held;
        HistoryScreenServices services;
        services.container = container;
        services.fetchingOnWorker = held.hook();
        const test::EnoughPoolThreads threads; // the held read keeps one
        HistoryListModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setServices(&services);
        // The whole read starts once a first screenful is shown.
        QTRY_VERIFY(held.reached.available() > 0);
        if (key == "oldest") {
            showsOnlyTheWholeRead(model, held, expected);
            return;
        }
        QCOMPARE(model.count(), kRecords);
        QVERIFY(!model.ready());
        showsTheFirstScreenful(model, reference, expected);
        if (QTest::currentTestFailed())
            return;
        model.setSearchText(QStringLiteral("file-1"));
        QCOMPARE(model.count(), 0);
        model.setSearchText(QString());
        QCOMPARE(model.count(), kRecords);

        const int resetsBefore = int(resets.size());
        held.letGo();
        QTRY_VERIFY(model.ready());
        QCOMPARE(shownNames(model), expected);
        QCOMPARE(int(resets.size()), resetsBefore);
        model.setSearchText(QStringLiteral("file-1"));
        QTRY_COMPARE(model.count(), 100);
    }

    // A first screenful read ahead follows the saves made while no screen
    // is shown: a screen opened after one shows it on the spot, the newer
    // record first, and the whole read then fills in the rest around it.
    // An order the store cannot give is read by the screen as before.
    void aFirstScreenfulReadAheadShowsAtOnce_data() { addSortKeys(); }
    void aFirstScreenfulReadAheadShowsAtOnce()
    {
        QFETCH(QString, key);
        constexpr int kRecords = HistoryListModel::kFirstScreenRows + 240;
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), key);
        auto container = newStore();
        ModelContext &context = container->mainContext();
        const Instant now = Instant::now();
        const auto record = [&](const QString &name, qint64 size, Instant when) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = name;
            init.fileExtension = QStringLiteral("pdf");
            init.fileSize = size;
            init.sourcePath = QStringLiteral("~/Inbox");
            init.destinationPath = QStringLiteral("~/Work");
            init.timestamp = when;
            context.insert(HistoryEntry(init));
        };
        for (int i = 0; i < kRecords; ++i)
            record(QStringLiteral("file-%1.pdf").arg(i, 3, 10, QLatin1Char('0')), 1000 + (i * 7919) % 500,
                   now.addSeconds(-qint64((i * 104729) % kRecords) * 600 - 60));
        QVERIFY(context.save());
        HistoryFirstScreen ahead(container);
        QSignalSpy updated(&ahead, &HistoryFirstScreen::updated);
        ahead.start();
        QVERIFY(updated.wait());
        const HistoryListing::Query query{false, QString(), HistoryListing::sortKeyFromRaw(key), QDir::homePath(), QDate::currentDate()};
        QCOMPARE(ahead.answers(query), key != "oldest");

        // Saved while no screen is shown: what was read ahead is older than
        // the save until its own read comes back.
        updated.clear();
        record(QStringLiteral("newest.pdf"), 99'999, now);
        QVERIFY(context.save());
        QVERIFY(!ahead.answers(query));
        QVERIFY(updated.wait());
        QCOMPARE(ahead.answers(query), key != "oldest");

        Listed whole(container);
        const HistoryListModel &reference = whole.model;
        QTRY_VERIFY(reference.ready());
        const QStringList expected = shownNames(reference);
        QCOMPARE(expected.size(), kRecords + 1);

        HeldRead held;
        HistoryScreenServices services;
        services.container = container;
        services.fetchingOnWorker = held.hook();
        services.firstScreen = &ahead;
        const test::EnoughPoolThreads threads; // the held read keeps one
        HistoryListModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setServices(&services);
        if (key == "oldest") {
            showsOnlyTheWholeRead(model, held, expected);
            return;
        }
        // Shown at once, before any read of the screen's own has come back.
        QCOMPARE(model.count(), kRecords + 1);
        QVERIFY(!model.ready());
        QCOMPARE(shownNames(model).value(0), QStringLiteral("newest.pdf"));
        showsTheFirstScreenful(model, reference, expected);
        if (QTest::currentTestFailed())
            return;

        const int resetsBefore = int(resets.size());
        QTRY_VERIFY(held.reached.available() > 0);
        held.letGo();
        QTRY_VERIFY(model.ready());
        QCOMPARE(shownNames(model), expected);
        QCOMPARE(int(resets.size()), resetsBefore);
    }

    void anArrangementReadsTheStoreOnlyAfterASave()
    {
        auto container = newStore();
        for (const QString name : {"alpha.pdf", "beta.pdf", "alphabet.txt"})
            addRecord(container->mainContext(), name, "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move,
                      QStringLiteral("extension"));
        std::atomic<int> reads = 0;
        HistoryScreenServices services;
        services.container = container;
        services.fetchingOnWorker = [&] { ++reads; };
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("name"));
        HistoryListModel model;
        model.setServices(&services);
        QTRY_COMPARE(model.count(), 3);
        QCOMPARE(reads.load(), 1);
        const auto shown = [&] { return shownNames(model); };
        for (const QString typed : {"a", "al", "alp", "alph"})
            model.setSearchText(typed);
        QTRY_COMPARE(shown(), (QStringList{"alpha.pdf", "alphabet.txt"}));
        model.setSortKey(QStringLiteral("size"));
        QTRY_COMPARE(model.sortKey(), QStringLiteral("size"));
        QTRY_COMPARE(model.count(), 2);
        model.setSortKey(QStringLiteral("name"));
        model.setProjectsOnly(true);
        QTRY_COMPARE(model.count(), 0);
        model.setProjectsOnly(false);
        model.setSearchText(QStringLiteral("alp"));
        QTRY_COMPARE(shown(), (QStringList{"alpha.pdf", "alphabet.txt"}));
        QCOMPARE(reads.load(), 1);

        addRecord(container->mainContext(), "alpine.png", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move,
                  QStringLiteral("extension"));
        QTRY_COMPARE(shown(), (QStringList{"alpha.pdf", "alphabet.txt", "alpine.png"}));
        QCOMPARE(reads.load(), 2);
        // A search typed right after a save, before its read arrived, reads too.
        addRecord(container->mainContext(), "alps.txt", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move,
                  QStringLiteral("extension"));
        model.setSearchText(QStringLiteral("al"));
        QTRY_COMPARE(shown(), (QStringList{"alpha.pdf", "alphabet.txt", "alpine.png", "alps.txt"}));
    }

    // An arrangement that a newer one overtook is cancelled on the worker,
    // and dropped should it arrive all the same: the list keeps the newer
    // one's rows. A search meanwhile picks at once from the rows shown.
    void anOvertakenArrangementIsCancelled_data()
    {
        QTest::addColumn<QString>("overtakenBy");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a new order") << "order" << QStringList{"a1.pdf", "a2.pdf", "b.pdf"};
        QTest::newRow("the filter") << "filter" << QStringList{};
        // Read again and arranged by the size still chosen: all of one size.
        QTest::newRow("a save") << "save" << QStringList{"a1.pdf", "a2.pdf", "b.pdf", "a3.pdf"};
    }
    void anOvertakenArrangementIsCancelled()
    {
        QFETCH(QString, overtakenBy);
        QFETCH(QStringList, names);
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("name"));
        auto container = newStore();
        for (const QString name : {"a1.pdf", "a2.pdf", "b.pdf"})
            addRecord(container->mainContext(), name, "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move,
                      QStringLiteral("extension"));
        // The first arrangement by size after arming waits on the worker
        // until the gate opens.
        QSemaphore reached;
        QSemaphore gate;
        std::atomic<bool> armed = false;
        std::optional<CancellationToken> held;
        HistoryScreenServices services;
        services.container = container;
        services.arrangingOnWorker = [&](const L::Query &query, const CancellationToken &token) {
            if (query.sortKey != L::SortKey::size || !armed.exchange(false))
                return;
            held = token;
            reached.release();
            gate.acquire();
        };
        HistoryListModel model;
        QVERIFY(!model.ready());
        model.setServices(&services);
        QTRY_VERIFY(model.ready());
        QCOMPARE(model.count(), 3);

        const auto shown = [&] { return shownNames(model); };
        const test::EnoughPoolThreads threads; // the held arrangement keeps one
        // Even a failed check opens the gate, or the held worker outlives the test.
        const auto opened = qScopeGuard([&] { gate.release(); });
        armed = true;
        model.setSortKey(QStringLiteral("size"));
        QVERIFY(reached.tryAcquire(1, 10000));
        // While it is held, a search shows its rows from what is arranged.
        model.setSearchText(QStringLiteral("b"));
        QCOMPARE(shown(), QStringList{"b.pdf"});
        model.setSearchText(QString());
        QCOMPARE(shown(), (QStringList{"a1.pdf", "a2.pdf", "b.pdf"}));
        QVERIFY(!held->isCancelled());
        if (overtakenBy == "order")
            model.setSortKey(QStringLiteral("name"));
        else if (overtakenBy == "filter")
            model.setProjectsOnly(true);
        else
            addRecord(container->mainContext(), "a3.pdf", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move,
                      QStringLiteral("extension"));
        // Cancelled while it is still held.
        QTRY_VERIFY(held->isCancelled());
        QTRY_COMPARE(shown(), names);
        gate.release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(shown(), names);
    }

    // Keys typed and taken back, the filter and the order switched, and a
    // record saved, all in quick succession while arrangements are on the
    // worker: no row that misses the search in the field is shown at any
    // moment, and the list settles on the last search's result. Each step:
    // "t:text" types the text a key at a time, "b" deletes a key, "c" clears,
    // "p" and "a" pick Projects and All, "s:key" an order, "w:name" saves a
    // record by that name.
    void theLastSearchIsTheOneShown_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("a word typed") << QStringList{"t:report-1"};
        QTest::newRow("typed, taken back, typed on") << QStringList{"t:repo", "b", "b", "t:x", "b", "t:port-2"};
        QTest::newRow("the filter switched between keys") << QStringList{"t:acme", "p", "t:/inv", "a", "b"};
        QTest::newRow("cleared mid-word, typed again") << QStringList{"t:inv", "c", "t:PDF"};
        QTest::newRow("orders between keys") << QStringList{"s:name", "t:r", "s:size", "t:e", "s:oldest", "b", "s:recent"};
        QTest::newRow("a save between keys") << QStringList{"t:rep", "w:report-new.pdf", "t:ort-n"};
        QTest::newRow("a search that leaves nothing") << QStringList{"p", "t:zzz", "s:size"};
    }
    void theLastSearchIsTheOneShown()
    {
        QFETCH(QStringList, steps);
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("recent"));
        auto container = newStore();
        ModelContext &context = container->mainContext();
        std::vector<L::Item> items;
        const Instant now = Instant::now();
        const auto add = [&](const QString &name, const QString &destination, int age) {
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = name;
            init.fileExtension = QFileInfo(name).suffix();
            init.fileSize = age % 11;
            init.sourcePath = QStringLiteral("~/Inbox");
            init.destinationPath = destination;
            init.timestamp = now.addSeconds(-age * 3600);
            context.insert(HistoryEntry(init));
            items.push_back({name, destination, std::nullopt, std::nullopt, init.timestamp, init.fileSize});
        };
        for (int i = 0; i < 400; ++i)
            add(QStringLiteral("%1-%2.%3").arg(i % 3 ? "report" : "invoice").arg(i).arg(i % 2 ? "pdf" : "txt"),
                i % 4 ? QStringLiteral("~/Work/Acme/Invoices") : QStringLiteral("~/Other"), i);
        QVERIFY(context.save());
        DataStore store(container);
        QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Acme"), QStringLiteral("#22C55E"), H("Work/Acme"), QString())));
        const std::vector<L::ProjectRoot> projects{{"Acme", "#22C55E", H("Work/Acme")}};

        Listed listed(container);
        HistoryListModel &model = listed.model;
        QTRY_COMPARE(model.count(), 400);
        // The search every row shown must match, checked at every change of
        // the list.
        const auto matches = [&](const QString &name) {
            const auto item = std::find_if(items.begin(), items.end(), [&](const L::Item &i) { return i.filename == name; });
            if (item == items.end())
                return false;
            const std::vector<L::Item> one{*item};
            return !arrangedByWalkingProjects(one, projects, {false, model.searchText(), L::SortKey::recent, h, QDate::currentDate()})
                        .empty();
        };
        QStringList strays;
        const auto checkShown = [&] {
            for (int row = 0; row < model.count(); ++row) {
                // A row past a first screenful is not read yet: no result.
                if (model.data(model.index(row), HistoryListModel::EntryIdRole).toString().isEmpty())
                    continue;
                const QString name = model.data(model.index(row), HistoryListModel::FilenameRole).toString();
                if (!matches(name))
                    strays << model.searchText() + u':' + name;
            }
        };
        connect(&model, &QAbstractItemModel::modelReset, this, checkShown);

        for (const QString &step : steps) {
            const QString arg = step.mid(2);
            if (step.startsWith("t:")) {
                for (const QChar key : arg)
                    model.setSearchText(model.searchText() + key);
            } else if (step == "b") {
                model.setSearchText(model.searchText().chopped(1));
            } else if (step == "c") {
                model.setSearchText(QString());
            } else if (step == "p" || step == "a") {
                model.setProjectsOnly(step == "p");
            } else if (step.startsWith("s:")) {
                model.setSortKey(arg);
            } else if (step.startsWith("w:")) {
                add(arg, QStringLiteral("~/Work/Acme/Invoices"), 0);
                QVERIFY(context.save());
            }
            checkShown();
        }
        const L::Query last{model.projectsOnly(), model.searchText(), L::sortKeyFromRaw(model.sortKey()), h, QDate::currentDate()};
        QStringList expected;
        for (const L::Row &r : arrangedByWalkingProjects(items, projects, last))
            expected << items[size_t(r.index)].filename;
        QTRY_COMPARE(shownNames(model), expected);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(shownNames(model), expected);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.mid(0, 10).join(u'\n')));
    }

    // The sort menu at the main window's smallest: the current order (an
    // unknown stored one reads as the most recent) has the checkmark, the
    // others their own symbols; a click on another stores it and moves the
    // mark.
    void sortMenuMarksTheCurrentOrder()
    {
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("Recent"));
        auto container = newStore();
        Screen screen(container);
        QQuickWindow *window = screen.show();
        QVERIFY(window);
        window->resize(700, 520);
        QTRY_COMPARE(window->contentItem()->size(), QSizeF(700, 520));
        auto *model = window->findChild<HistoryListModel *>();
        QVERIFY(model);
        const QStringList keys = model->sortKeys();
        for (const QString &expected : {QStringLiteral("recent"), keys.last()}) {
            QQuickItem *button = itemsNamed(window, QStringLiteral("historySortButton")).value(0);
            QVERIFY(button);
            QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            QList<QQuickItem *> entries;
            QTRY_COMPARE((entries = shownMenuEntries(window)).size(), keys.size());
            const QString fault = sortMenuFault(entries, keys, expected);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            shootScreen(window, "history-sort-menu-" + expected);
            QQuickItem *last = entries.last();
            QTest::mouseClick(window, Qt::LeftButton, {}, last->mapToScene(QPointF(last->width() / 2, last->height() / 2)).toPoint());
            QTRY_COMPARE(model->sortKey(), keys.last());
            QTRY_VERIFY(shownMenuEntries(window).isEmpty());
        }
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.history.sortKey")), keys.last());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void sortKeyIsStoredAndAnUnknownOneIsKept()
    {
        UserDefaults::standard().setValue(QStringLiteral("quimo.history.sortKey"), QStringLiteral("Recent"));
        HistoryListModel model;
        QCOMPARE(model.sortKey(), QStringLiteral("recent"));
        QCOMPARE(model.sortIcon(), QStringLiteral("clock"));
        QCOMPARE(model.sortHelp(), QStringLiteral("Sort: Most Recent"));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.history.sortKey")), QStringLiteral("Recent"));
        QSignalSpy changed(&model, &HistoryListModel::sortKeyChanged);
        model.setSortKey(QStringLiteral("size"));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("quimo.history.sortKey")), QStringLiteral("size"));
        QCOMPARE(model.sortHelp(), QStringLiteral("Sort: Size (Largest)"));
        QVERIFY(changed.count() >= 1);
    }

    // With the keyboard alone: the arrows choose a line, which shows where
    // the keyboard is and its actions; Tab reaches its Undo and Space
    // presses it; the menu key opens the line's actions as a menu.
    void linesByKeyboard()
    {
        const QString store = m_home->path() + "/keys.store";
        auto container = ContainerFactory::makeContainer(store);
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        touch(H("Work/a.pdf"), "a");
        touch(H("Work/b.pdf"), "b");
        addRecord(context, "a.pdf", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move, QString("extension"));
        addRecord(context, "b.pdf", "Inbox", "Work", RoutingTrigger::rule, HistoryAction::move, QString("extension"));
        Screen screen(container);
        QQuickWindow *window = screen.show();
        QVERIFY(window);
        auto *model = window->findChild<HistoryListModel *>(QStringLiteral("historyModel"));
        QVERIFY(model);
        QTRY_COMPARE(model->count(), 2);
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = itemsNamed(window, QStringLiteral("historyList")).value(0)));
        QTRY_VERIFY(list->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(list->property("selectedIndex").toInt(), 0);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(list->property("selectedIndex").toInt(), 1);
        // The menu key opens the chosen line's actions; Escape closes them.
        QTest::keyClick(window, Qt::Key_Menu);
        // The menu's Undo, drawn in the window's overlay.
        QTRY_VERIFY(!itemsNamed(window, QStringLiteral("historyMenuUndo")).isEmpty());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(itemsNamed(window, QStringLiteral("historyMenuUndo")).isEmpty());
        QTRY_VERIFY(list->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(list->property("selectedIndex").toInt(), 0);
        const QUuid first = QUuid::fromString(model->data(model->index(0), HistoryListModel::EntryIdRole).toString());
        QQuickItem *line = lineOf(window, first);
        QVERIFY(line);
        QList<QQuickItem *> rings;
        collect(line, QStringLiteral("focusRing"), rings);
        QVERIFY(!rings.isEmpty() && rings.front()->isVisible());

        // Show, Ask, then Undo.
        for (const char *name : {"historyRevealButton", "historyAskButton", "historyUndoButton"}) {
            QTest::keyClick(window, Qt::Key_Tab);
            QTRY_COMPARE(window->activeFocusItem()->objectName(), QString::fromLatin1(name));
        }
        QSignalSpy finished(model, &HistoryListModel::undoFinished);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(finished.at(0).at(1).toBool());
        // The undone line's buttons are gone: the keyboard is back on the list.
        QTRY_VERIFY(list->hasActiveFocus());
    }

    // In a narrow window a long destination is cut short inside its line,
    // before the cause badge and the time.
    void longDestinationIsCutWithinItsLine()
    {
        const QString store = m_home->path() + "/narrow.store";
        auto container = ContainerFactory::makeContainer(store);
        QVERIFY(container);
        const QString deep = "Work/Invoices and receipts of the whole long year for the accountant and the tax office";
        touch(H(deep + "/a.pdf"), "a");
        addRecord(container->mainContext(), "a.pdf", "Inbox", deep, RoutingTrigger::rule, HistoryAction::move, QString("extension"));
        Screen screen(container);
        QVERIFY(shownLine(screen));
        QQuickWindow *window = screen.window;
        window->resize(560, 520);
        QQuickItem *destination = nullptr;
        QTRY_VERIFY((destination = itemsNamed(window, QStringLiteral("historyRowDestination")).value(0)));
        QQuickItem *badge = itemsNamed(window, QStringLiteral("historyRowBadge")).value(0);
        QVERIFY(badge);
        QTRY_VERIFY(destination->property("truncated").toBool());
        const QRectF drawn = destination->mapRectToScene(QRectF(0, 0, destination->width(), destination->height()));
        const QRectF badgeAt = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
        QVERIFY2(drawn.right() <= badgeAt.left(), qPrintable(QStringLiteral("%1 > %2").arg(drawn.right()).arg(badgeAt.left())));
    }
};

QTEST_MAIN(TestHistoryScreen)
#include "tst_historyscreen.moc"
