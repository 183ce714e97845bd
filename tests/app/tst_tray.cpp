/*
 * Checks the tray's model, menu and panel against a fresh temporary home and record store, which
 * are made before a test and dropped after it. Settings are written through the model and read
 * back from the defaults store. Counts start as records saved in the context and are awaited on
 * the model, as they arrive through the event loop. The tests about "today" replace the clock and
 * the folder naming the time zone, so a day or zone change takes no real waiting and leaves the
 * machine's settings alone. The panel test loads the real QML and clicks in it, then compares its
 * label with the tray menu's entry.
 */
#include "app/Appearance.h"
#include "app/TrayItem.h"
#include "app/TrayMenuModel.h"

#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"
#include "support/TempHome.h"

#include <QDir>
#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "arrival/InboxWatchStatus.h"

#include <cerrno>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

// A statically linked QML plugin has to be imported by name: nothing else here refers to it, so
// the linker could leave it out and the panel's imports would fail.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;

namespace {

// Only the id and the timestamp differ between entries; the id is new on each call, so several
// entries at one moment stay separate records.
HistoryEntry historyAt(const QDateTime &when)
{
    HistoryEntry::Init init;
    init.id = QUuid::createUuid();
    init.filename = QStringLiteral("report.pdf");
    init.fileExtension = QStringLiteral("pdf");
    init.sourcePath = QStringLiteral("~/Downloads");
    init.destinationPath = QStringLiteral("~/Documents");
    init.timestamp = Instant::fromDateTime(when);
    return HistoryEntry(init);
}

// Three records at noon UTC on `day` and two just after the next midnight
// UTC: which of them are "today" depends on the zone.
bool seedTwoDays(ModelContext &context, QDate day)
{
    // With 10 May as the day, a UTC clock finds three records on the 10th and two on the 11th. At
    // UTC+12 noon becomes 00:00 on the 11th and the later two 12:00:30 on the 11th, so all five
    // share one day.
    for (int i = 0; i < 3; ++i)
        context.insert(historyAt(QDateTime(day, QTime(12, 0), QTimeZone(0))));
    for (int i = 0; i < 2; ++i)
        context.insert(historyAt(QDateTime(day.addDays(1), QTime(0, 0, 30), QTimeZone(0))));
    // One save covers the five inserts; its result becomes a bool so that the caller can stop with
    // QVERIFY if the seeding failed.
    return bool(context.save());
}

// A folder that names the zone as /etc does: "localtime" a link to a zone
// file (or a copy of one), "timezone" the zone's name.
class ZoneFolder
{
public:
    explicit ZoneFolder(bool linked = true)
    {
        // The contents are short marker texts, not real zone rules. The offset the tests work with
        // comes from the QDateTime their clock returns; these files only have to change in a way
        // that can be noticed.
        write(QStringLiteral("zoneinfo/Etc/UTC"), "TZif utc");
        write(QStringLiteral("zoneinfo/Pacific/Auckland"), "TZif auckland");
        write(QStringLiteral("timezone"), "Etc/UTC\n");
        if (linked)
            QFile::link(path(QStringLiteral("zoneinfo/Etc/UTC")), path(QStringLiteral("localtime")));
        else
            write(QStringLiteral("localtime"), "TZif utc");
    }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Written in place, as `cp` or an editor that keeps the file does.
    bool write(const QString &name, const QByteArray &bytes) const
    {
        // Creates the parents too, so a nested name such as zoneinfo/Etc/UTC works on the first
        // write.
        QDir().mkpath(QFileInfo(path(name)).path());
        // Opening follows links: while "localtime" is a link, writing to it rewrites the zone file
        // it points at and leaves the link as it was. The file's buffer is flushed when it closes
        // on return.
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    // As timedated does it: a link made under another name and renamed over
    // "localtime".
    bool relink(const QString &zone) const
    {
        // Made in the same folder, so the rename stays within one file system and swaps the link
        // in one step. The rename also frees this name, which lets relink be called again, as
        // QFile::link refuses a name that exists. ::rename replaces an existing "localtime", where
        // QFile::rename would refuse.
        const QString made = path(QStringLiteral(".#localtime0a1b"));
        return QFile::link(path(QStringLiteral("zoneinfo/") + zone), made)
            && ::rename(QFile::encodeName(made).constData(), QFile::encodeName(path(QStringLiteral("localtime"))).constData()) == 0;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<ModelContainer> container;

private slots:
    void init()
    {
        // Qt Test runs this before each data row as well, so a key written by one row is not there
        // for the next; defaultsWhileKeysAreAbsent depends on finding none.
        home = std::make_unique<test::TempHome>();
        container = ContainerFactory::makeContainer(home->path() + QStringLiteral("/tray.store"));
        QVERIFY(container);
    }
    void cleanup()
    {
        // The store file lies under the home's path, so the container lets go of it before the
        // home goes.
        container.reset();
        home.reset();
    }

    // Each value differs from the default that defaultsWhileKeysAreAbsent expects. A row using the
    // default would read back correctly even if nothing had been written.
    void controlsWriteTheirKeys_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("pause") << "paused" << QVariant(true) << "watchingPaused";
        QTest::newRow("arrival mode") << "arrivalMode" << QVariant("wait") << "quimo.arrival.mode";
        QTest::newRow("keep listening") << "waitKeepListening" << QVariant(true) << "quimo.arrival.waitKeepListening";
        QTest::newRow("hotkey input") << "defaultInputMode" << QVariant("type") << "quimo.banner.defaultInputMode";
        QTest::newRow("banner time") << "dismissDuration" << QVariant("long") << "quimo.banner.dismissDuration";
        QTest::newRow("drag copy") << "dragCopyEnabled" << QVariant(false) << "quimo.banner.dragCopyEnabled";
        QTest::newRow("sounds") << "audioEnabled" << QVariant(false) << "quimo.banner.audioEnabled";
    }

    void controlsWriteTheirKeys()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        TrayMenuModel model(UserDefaults::standard(), nullptr);
        QSignalSpy changed(&model, &TrayMenuModel::settingsChanged);
        // setProperty returns false for a name that is not a declared property, although it then
        // stores a dynamic one, so this check catches a renamed or misspelt property.
        QVERIFY(model.setProperty(property.toUtf8().constData(), value));
        QCOMPARE(UserDefaults::standard().value(key), value);
        QCOMPARE(model.property(property.toUtf8().constData()), value);
        // Exactly one: a setter that announces twice fails here as surely as a silent one.
        QCOMPARE(changed.count(), 1);
    }

    void defaultsWhileKeysAreAbsent()
    {
        TrayMenuModel model(UserDefaults::standard(), nullptr);
        QVERIFY(!model.paused());
        QCOMPARE(model.arrivalMode(), QStringLiteral("speak"));
        QCOMPARE(model.defaultInputMode(), QStringLiteral("voice"));
        QCOMPARE(model.dismissDuration(), QStringLiteral("standard"));
        QVERIFY(model.dragCopyEnabled());
        QVERIFY(model.audioEnabled());
        QVERIFY(!model.waitKeepListening());
        QVERIFY(UserDefaults::standard().keys().isEmpty()); // reading writes nothing
    }

    void todayAndStashCounts()
    {
        ModelContext &context = container->mainContext();
        const QDateTime now = QDateTime::currentDateTime();
        // Thirty seconds before today's local midnight, so a count of the last 24 hours would
        // wrongly take it in.
        const QDateTime lateYesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 30));
        for (int i = 0; i < 3; ++i)
            context.insert(historyAt(now));
        context.insert(historyAt(lateYesterday));
        for (int i = 0; i < 12; ++i)
            context.insert(StashEntry(QUuid::createUuid(), QStringLiteral("a.txt"), QStringLiteral("txt"), 1,
                                      QStringLiteral("~/Downloads/a.txt"), QStringLiteral("~/Stash/a.txt"), Instant::now(),
                                      Instant::now().addDays(7), std::nullopt));
        QVERIFY(context.save());

        TrayMenuModel model(UserDefaults::standard(), &context);
        // Waits for the count to arrive; the plain comparisons after it rely on the stash count
        // and the footer being up to date by then.
        QTRY_COMPARE(model.todayCount(), 3);
        QCOMPARE(model.stashCount(), 12);
        QCOMPARE(model.footerText(), QStringLiteral("Today: 3 sorted · 1 min reclaimed"));

        // The model is told nothing after this save: the count has to rise from the change in the
        // context alone.
        context.insert(historyAt(now));
        QVERIFY(context.save());
        QTRY_COMPARE(model.todayCount(), 4);
        QCOMPARE(model.footerText(), QStringLiteral("Today: 4 sorted · 2 min reclaimed"));
    }

    // "Today" follows the local day: past midnight, into another time zone, and
    // when the menu opens after the date moved on unseen (a sleep).
    void todayFollowsTheLocalDay_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("later");
        QTest::addColumn<bool>("zoneFilesChange");
        QTest::addColumn<bool>("openMenu");
        QTest::addColumn<int>("countBefore");
        QTest::addColumn<int>("countAfter");
        // Fixed offsets in seconds need no zone database and have no summer time, so the expected
        // counts are the same on any machine.
        const QTimeZone utc(0), farEast(12 * 3600);
        // The first row starts 200 ms before midnight, so a wait until midnight ends well within
        // the test's three seconds. Its later time, 00:00:01, lies before the two records at
        // 00:00:30, which still count: "today" is the whole day, not the day so far.
        const QDate day(2026, 5, 10);
        // Records: three at 12:00 UTC on the day, two half a minute after the next midnight UTC.
        QTest::newRow("midnight passes") << QDateTime(day, QTime(23, 59, 59, 800), utc)
                                         << QDateTime(day.addDays(1), QTime(0, 0, 1), utc) << false << false << 3 << 2;
        // The instant stays the same: 13:00 UTC on the 10th is 01:00 on the 11th at UTC+12. That
        // local day begins at 12:00 UTC, exactly when the three noon records were made, so its
        // first moment has to be included to reach 5.
        QTest::newRow("time zone changes") << QDateTime(day, QTime(13, 0), utc)
                                           << QDateTime(day, QTime(13, 0), utc).toTimeZone(farEast) << true << false << 3 << 5;
        // Midnight is 14 hours away by the test's clock, so only the opening menu can bring the
        // new count.
        QTest::newRow("menu opens after a sleep") << QDateTime(day, QTime(10, 0), utc)
                                                  << QDateTime(day.addDays(1), QTime(10, 0), utc) << false << true << 3 << 2;
    }

    void todayFollowsTheLocalDay()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, later);
        QFETCH(bool, zoneFilesChange);
        QFETCH(bool, openMenu);
        QFETCH(int, countBefore);
        QFETCH(int, countAfter);
        ModelContext &context = container->mainContext();
        const QDate day(2026, 5, 10);
        QVERIFY(seedTwoDays(context, day));

        // Shared, so that copies of the clock's function still see the time moved on below.
        auto now = std::make_shared<QDateTime>(start);
        // Declared before the model, so the folder is still there for as long as the model may be
        // watching it.
        const ZoneFolder zone;
        TrayDayClock clock;
        clock.now = [now] { return *now; };
        clock.zoneFolder = zone.folder();
        TrayMenuModel model(UserDefaults::standard(), &context, nullptr, clock);
        TrayItem tray(model);
        // The first count must be in before the clock moves, or it could already be taken at the
        // later time.
        QTRY_COMPARE(model.todayCount(), countBefore);

        *now = later;
        // The clock has moved before the files change, because the recount they set off reads it.
        if (zoneFilesChange)
            QVERIFY(zone.relink(QStringLiteral("Pacific/Auckland")));
        if (openMenu) {
            QTest::qWait(50);
            QCOMPARE(model.todayCount(), countBefore); // nothing else looks in time
            // Emitting the signal stands in for opening the menu, which would need a tray and a
            // pointer.
            emit tray.menu()->aboutToShow();
        }
        QTRY_COMPARE_WITH_TIMEOUT(model.todayCount(), countAfter, 3000);
    }

    // However the zone's files change, "today" follows the new zone at once,
    // and again at the next change: nothing looks at the clock otherwise.
    void zoneChangesAreFollowed_data()
    {
        // The first change leads to Auckland and the second back to UTC. The second shows that
        // watching survived the first, which may have replaced or removed the very file being
        // watched.
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("link renamed over it, twice") << true << "relink" << "relink";
        QTest::newRow("link removed and made again") << true << "remove and link" << "relink";
        QTest::newRow("rules of the linked zone rewritten") << true << "rewrite the zone it links to" << "relink";
        // The second step writes to "localtime" while it is a link, so the bytes land in the
        // Auckland file: the newly linked target has to be watched, not just the old one.
        QTest::newRow("rules of the newly linked zone rewritten") << true << "relink" << "copy over";
        QTest::newRow("a copy written over a copy") << false << "copy over" << "copy over";
        QTest::newRow("a copy replaced, then written over") << false << "replace the copy" << "copy over";
        QTest::newRow("zone name rewritten") << true << "rewrite the name" << "rewrite the name";
    }
    void zoneChangesAreFollowed()
    {
        QFETCH(bool, linked);
        QFETCH(QString, first);
        QFETCH(QString, second);
        ModelContext &context = container->mainContext();
        const QDate day(2026, 5, 10);
        QVERIFY(seedTwoDays(context, day));

        const QTimeZone utc(0), farEast(12 * 3600);
        // Time never moves in this test, only the zone: 13:00 on the 10th in UTC gives 3, and the
        // same instant at 01:00 on the 11th gives 5.
        const QDateTime instant(day, QTime(13, 0), utc);
        auto now = std::make_shared<QDateTime>(instant);
        const ZoneFolder zone(linked);
        TrayDayClock clock;
        clock.now = [now] { return *now; };
        clock.zoneFolder = zone.folder();
        TrayMenuModel model(UserDefaults::standard(), &context, nullptr, clock);
        QTRY_COMPARE(model.todayCount(), 3);

        const auto change = [&](const QString &how, const QString &to) {
            if (how == "relink")
                return zone.relink(to);
            // Between the two calls there is no "localtime" at all, unlike with a rename.
            if (how == "remove and link")
                return QFile::remove(zone.path(QStringLiteral("localtime")))
                    && QFile::link(zone.path(QStringLiteral("zoneinfo/") + to), zone.path(QStringLiteral("localtime")));
            // The link itself stays untouched; the zone's name only makes the new bytes differ
            // from the old.
            if (how == "rewrite the zone it links to")
                return zone.write(QStringLiteral("zoneinfo/Etc/UTC"), "TZif new rules " + to.toUtf8());
            if (how == "copy over")
                return zone.write(QStringLiteral("localtime"), "TZif " + to.toUtf8());
            // The new name takes the old one's place as a different file, so a watch tied to the
            // old file sees no later write.
            if (how == "replace the copy")
                return zone.write(QStringLiteral("localtime.new"), "TZif " + to.toUtf8())
                    && ::rename(QFile::encodeName(zone.path(QStringLiteral("localtime.new"))).constData(),
                                QFile::encodeName(zone.path(QStringLiteral("localtime"))).constData()) == 0;
            // Reached by whatever name matched nothing above, so a new way of changing the zone
            // needs its own branch before this line.
            return zone.write(QStringLiteral("timezone"), to.toUtf8() + '\n');
        };
        *now = instant.toTimeZone(farEast);
        QVERIFY(change(first, QStringLiteral("Pacific/Auckland")));
        // Seeing 5 before the second change keeps the two from merging into one, which would end
        // at 3 without the first ever being followed.
        QTRY_COMPARE(model.todayCount(), 5);
        *now = instant;
        QVERIFY(change(second, QStringLiteral("Etc/UTC")));
        QTRY_COMPARE(model.todayCount(), 3);
    }

    void viewStashOpensTheWindowThenAnnounces()
    {
        TrayMenuModel model(UserDefaults::standard(), nullptr);
        QStringList events;
        model.onOpenWindow = [&] { events.append(QStringLiteral("open")); };
        connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
                [&](const QString &name) { events.append(name); });
        model.viewStash();
        // One list holds both events because their order matters: the window opens before
        // listeners hear of the stash.
        QCOMPARE(events, (QStringList{"open", "app.quimo.menu.openStash"}));
    }

    void iconsFollowThePauseKey()
    {
        TrayMenuModel model(UserDefaults::standard(), nullptr);
        TrayItem tray(model);
        QVERIFY(!TrayItem::activeIcon().isNull());
        QVERIFY(!TrayItem::pausedIcon().isNull());
        // QIcon has no comparison of its own, so the drawn pixels are compared at one size.
        QVERIFY(TrayItem::activeIcon().pixmap(36).toImage() != TrayItem::pausedIcon().pixmap(36).toImage());
    }

    void panelShowsAndDrivesTheModel()
    {
        TrayMenuModel model(UserDefaults::standard(), &container->mainContext());
        QQuickView view;
        // The import paths and the initial properties have to be set before setSource, which loads
        // the panel and creates its root object with the model in place.
        addQuimoImportPaths(*view.engine());
        view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}});
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setSource(QUrl(QStringLiteral("qrc:/qml/TrayPanel.qml")));
        // The message is built even when the check passes, so the empty error list is handled
        // before first() is called on it.
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        QCOMPARE(view.rootObject()->width(), 240.0);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The switch is on while Quimo watches, and its label says so; a
        // click pauses, and the label then says that.
        auto *pause = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("pauseSwitch"));
        QVERIFY(pause);
        // Takes the first plain Text under the row, looked up afresh on each call, and gives an
        // empty string if there is none. The class name must match exactly, so a Text given
        // properties of its own in QML is passed over.
        const auto label = [&] {
            for (auto *text : view.rootObject()->findChild<QQuickItem *>(QStringLiteral("pauseRow"))->findChildren<QQuickItem *>())
                if (text->metaObject()->className() == QByteArray("QQuickText"))
                    return text->property("text").toString();
            return QString();
        };
        QCOMPARE(pause->property("isOn").toBool(), true);
        QCOMPARE(label(), QStringLiteral("Watching"));
        // The switch's centre is mapped to the scene, whose coordinates are those of the view the
        // click goes to. The switch shows the opposite of the key: turning it off stores paused as
        // true.
        QTest::mouseClick(&view, Qt::LeftButton, {}, pause->mapToScene(QPointF(pause->width() / 2, pause->height() / 2)).toPoint());
        QCOMPARE(UserDefaults::standard().value(TrayMenuModel::kPausedKey), QVariant(true));
        QTRY_COMPARE(pause->property("isOn").toBool(), false);
        QCOMPARE(label(), QStringLiteral("Paused"));
        model.setPaused(false); // changed elsewhere: the switch follows
        QTRY_COMPARE(pause->property("isOn").toBool(), true);
        QCOMPARE(label(), QStringLiteral("Watching"));
        // An inbox that cannot be watched is named, with why, in its place;
        // the tray menu's entry says the same.
        InboxWatchStatus status;
        // The reports below pass this generation back, with 0 for the position of the only inbox
        // in the list.
        const quint64 generation = status.reset({{QStringLiteral("~/Downloads"), QString()}});
        model.setWatchStatus(&status);
        TrayItem tray(model);
        // Finds the entry by its being the first checkable one; another checkable action placed
        // before it would be read instead.
        const auto menuEntry = [&tray] {
            for (const QAction *action : tray.menu()->actions())
                if (action->isCheckable())
                    return action->text();
            return QString();
        };
        status.watcherSays(generation, 0, ENOENT);
        QTRY_COMPARE(label(), QStringLiteral("Not watching ~/Downloads: the folder is missing"));
        QCOMPARE(menuEntry(), QStringLiteral("Not watching ~/Downloads: the folder is missing"));
        // An error of 0 withdraws the failure, and both texts return to "Watching".
        status.watcherSays(generation, 0, 0);
        QTRY_COMPARE(label(), QStringLiteral("Watching"));
        QCOMPARE(menuEntry(), QStringLiteral("Watching"));
        // So is an inbox the start-up dropped as no personal folder.
        status.setDropped({QStringLiteral("/etc")});
        QTRY_COMPARE(label(), QStringLiteral("Not watching /etc: it is not a personal folder"));
        QCOMPARE(menuEntry(), QStringLiteral("Not watching /etc: it is not a personal folder"));
        status.setDropped({});
        QTRY_COMPARE(label(), QStringLiteral("Watching"));
        // The status is declared after the model and so is destroyed first; the model must let go
        // of the pointer while it is still valid.
        model.setWatchStatus(nullptr);

        // For a look by hand: QUIMO_SCREENSHOT_DIR=/tmp ctest -R tst_tray
        if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // Runs only when the variable is set and not empty, after the checks, so changing the
            // mode here affects nothing but the picture. The wait lets the panel redraw before it
            // is grabbed.
            model.setArrivalMode(QStringLiteral("wait"));
            QTest::qWait(100);
            view.grabWindow().save(dir + QStringLiteral("/tray-panel.png"));
        }
    }

    // The panel closes on Escape, after each of its actions and when the
    // keyboard goes to another window.
    void panelCloses()
    {
        TrayMenuModel model(UserDefaults::standard(), &container->mainContext());
        TrayItem tray(model);
        // Opens the panel again for each part, as the part before ended with it hidden. Waiting
        // until it is exposed keeps a later "not visible" from being true merely because it had
        // not yet appeared.
        const auto shown = [&] {
            tray.showPanel();
            return QTest::qWaitForWindowExposed(tray.panel());
        };
        QVERIFY(shown());
        QTest::keyClick(tray.panel(), Qt::Key_Escape);
        QTRY_VERIFY(!tray.panel()->isVisible());

        QVERIFY(shown());
        // Called on the model rather than by a click: the panel has to close because the model
        // acted.
        model.openQuimo();
        QTRY_VERIFY(!tray.panel()->isVisible());

        QVERIFY(shown());
        // The panel must hold the keyboard first, or the other window would take nothing from it
        // and there would be no loss to react to.
        QTRY_VERIFY(tray.panel()->isActive());
        QWindow elsewhere;
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.requestActivate();
        QTRY_VERIFY(!tray.panel()->isVisible());
    }
};

// The tray's QMenu needs a QApplication, which QTEST_MAIN creates when the test is built with Qt
// Widgets.
QTEST_MAIN(TestTray)
#include "tst_tray.moc"
