// The drag-copy footer over a real coordinator: its rows, the size-limit
// line, the setting, and what a drag or a copy hands out.

#include "../files/FilesFixture.h"

#include "arrival/DragCopyCoordinator.h"
#include "files/DragCopyCache.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/design/FileChipTable.h"
#include "ui/design/NameDisplay.h"
#include "ui/dragcopy/DragCopyFooterModel.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Runs a footer list model, and then its QML view, against a coordinator that really stages files
// from a temporary home. Every test, and every data row, gets a new home, cache and coordinator
// from init(). Files then reach the coordinator through activate(), and the model learns of them
// once setCoordinator() has joined the two. Most checks read the model's rows or count its
// signals, so it matters whether a model is attached before or after the files change. The last
// test draws the view in a window and collects the warnings logged meanwhile in a global list.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace std::chrono_literals;

namespace {

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// state. init() empties it, so warnings do not carry over from one test to the next.
QStringList g_warnings;

void recordWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Keeps warnings and anything more severe. Debug and info messages are dropped here, since an
    // installed handler replaces the one that would have printed them.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

// The texts of the visible items of that name, in the order of the item tree
// (list delegates are found through their visual parents).
void collectTexts(QQuickItem *item, const QString &name, QStringList &found)
{
    // A hidden item ends the walk for its whole subtree, so a hidden root yields an empty list.
    if (!item->isVisible())
        return;
    // An item with this name but no text property still adds an entry, an empty string, so the
    // length of the list equals the number of matching items.
    if (item->objectName() == name)
        found << item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        collectTexts(child, name, found);
}

// The visible items of that name, found the same way.
void collectItems(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        found << item;
    for (QQuickItem *child : item->childItems())
        collectItems(child, name, found);
}

// Builds a new list on each call, which lets QTRY_COMPARE call it repeatedly and see the item tree
// as it is at each attempt.
QStringList texts(QQuickItem *root, const QString &name)
{
    QStringList found;
    collectTexts(root, name, found);
    return found;
}

} // namespace

class TestDragCopyFooter : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    // The folder init() approves; a file written here can be staged, one written elsewhere in the
    // home cannot.
    QString inbox;
    std::shared_ptr<DragCopyCache> cache;
    std::unique_ptr<DragCopyCoordinator> copies;

    DetectedFile file(const QString &folder, const QString &name, const QByteArray &bytes = "content")
    {
        // mkpath creates missing parents too and succeeds if the folder is already there, so
        // callers can name a new folder such as Elsewhere without preparing it.
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return DetectedFile::at(path, S_IFREG);
    }
    // Items for these files; the first `ready` of them are staged, the
    // others lie outside the approved folders and get no copy.
    void activate(const QStringList &names, int ready)
    {
        QList<DetectedFile> files;
        // With names {"ready.pdf", "waiting.pdf"} and ready = 1, index 0 goes to the inbox and
        // index 1 to Elsewhere, so item order matches name order.
        for (int i = 0; i < names.size(); ++i)
            files << file(i < ready ? inbox : home->home() + QStringLiteral("/Elsewhere"), names[i]);
        copies->activate(files, {});
        // Staging finishes later, through the event loop, so this waits until each item has either
        // a snapshot or a failure. Callers may then read snapshots and statuses at once. An empty
        // list passes immediately.
        QTRY_VERIFY(std::all_of(copies->items().cbegin(), copies->items().cend(), [](const auto &i) { return i->snapshot || i->failure; }));
    }
    void markOverLimit(int index)
    {
        // Sets the outcome directly on the coordinator's item, which spares the tests a file of
        // more than 1 GB. The index counts the coordinator's items, not the model's rows, and must
        // be in range.
        const auto item = copies->items().at(index);
        item->exceedsSizeLimit = true;
        item->status = DragCopyFailure::kTooLarge;
        // Changing the fields tells nobody, so the signal is raised by hand; an attached model
        // needs it to move the file out of its rows.
        emit copies->itemsChanged();
    }

private slots:
    void init()
    {
        // The order matters: the inbox path is built from the home, and the approval and the
        // setting are in place before the coordinator is made.
        home = std::make_unique<test::TempHome>();
        inbox = home->home() + QStringLiteral("/Downloads");
        QDir().mkpath(inbox);
        test::approve({QStringLiteral("~/Downloads")});
        // Removes any stored value so the coordinator starts from the default;
        // footerLoadsCleanly() leaves this key at false.
        UserDefaults::standard().remove(DragCopyCoordinator::kEnabledKey);
        cache = DragCopyCache::create();
        copies = std::make_unique<DragCopyCoordinator>(cache, 20ms, 3s);
        g_warnings.clear();
    }
    void cleanup()
    {
        // Reverse order of creation: the coordinator holds the cache, and both work with files
        // under the home, so the home goes last.
        copies.reset();
        cache.reset();
        home.reset();
    }

    // Rows for the files within the limit; one line names those over it.
    void rowsAndSizeLimitLine_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("overLimit");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<QString>("limitText");
        // The limit text stays empty where no file is over the limit, because the test then skips
        // that comparison. The three-row and four-row cases sit on either side of the point where
        // scrolling starts.
        QTest::newRow("one file") << 1 << 0 << false << QString();
        QTest::newRow("three rows stack") << 3 << 0 << false << QString();
        QTest::newRow("four rows scroll") << 4 << 0 << true << QString();
        QTest::newRow("one too large") << 2 << 1 << false << QStringLiteral("Drag a copy unavailable \u00b7 file exceeds 1 GB");
        QTest::newRow("two too large") << 3 << 2 << false << QStringLiteral("Drag a copy unavailable \u00b7 2 files exceed 1 GB");
        // No rows remain here, yet the line about the limit must still be given.
        QTest::newRow("all too large") << 1 << 1 << false << QStringLiteral("Drag a copy unavailable \u00b7 file exceeds 1 GB");
    }
    void rowsAndSizeLimitLine()
    {
        QFETCH(int, files);
        QFETCH(int, overLimit);
        QFETCH(bool, scrolls);
        QFETCH(QString, limitText);
        QStringList names;
        for (int i = 0; i < files; ++i)
            names << QStringLiteral("file%1.txt").arg(i + 1);
        // U+202E reverses the direction of the text after it, so the raw name could be displayed
        // as if it ended in .txt. The last file is the first to be marked over the limit, which
        // brings this name into sizeLimitNames() whenever that is checked.
        names.last() = QStringLiteral("last\u202Etxt.exe"); // named, it is shown escaped
        // With none staged, the row count also shows that a file without a copy still has its row.
        activate(names, 0);
        // Marks from the end: 3 files with 2 over the limit marks index 2, then 1, and leaves
        // index 0 as the one row. The names are still expected in item order, 1 before 2.
        for (int i = 0; i < overLimit; ++i)
            markOverLimit(files - 1 - i);
        DragCopyFooterModel model;
        // Attached after the marking, so the model has to pick up the existing state rather than
        // follow signals.
        model.setCoordinator(copies.get());
        QCOMPARE(model.rowCount(), files - overLimit);
        QCOMPARE(model.scrolls(), scrolls);
        QCOMPARE(model.overLimitCount(), overLimit);
        if (overLimit > 0) {
            QCOMPARE(model.sizeLimitText(), limitText);
            QStringList overNames;
            for (int i = files - overLimit; i < files; ++i)
                overNames << NameDisplay::text(names[i]);
            QCOMPARE(model.sizeLimitNames(), overNames.join(QStringLiteral(", ")));
        }
    }

    // Copies getting ready change the rows in place: the files stay the same
    // rows (a group's many rows are not made again for each copy), and
    // another set of files takes the old rows out and puts its own in.
    void readyCopiesUpdateTheirRowsInPlace()
    {
        DragCopyFooterModel model;
        // Checks the model's signals and indexes for consistency as rows change, and reports a
        // violation as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCoordinator(copies.get());
        // The spies start after setCoordinator(), so whatever attaching emits is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        activate({QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}, 3);
        QCOMPARE(inserts.size(), 1); // the new files, as one run
        // A lower bound, because a copy may pass through more than one status before it is ready.
        QVERIFY(changes.size() >= 3); // each copy's statuses, told in place
        for (int row = 0; row < 3; ++row)
            QVERIFY(model.data(model.index(row), DragCopyFooterModel::ReadyRole).toBool());
        activate({QStringLiteral("d.pdf")}, 1);
        QCOMPARE(removals.size(), 1); // the old files gone, then the new one
        // The spy counts from the start of the test: one insertion for the first three files and
        // one for d.pdf.
        QCOMPARE(inserts.size(), 2);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), DragCopyFooterModel::FilenameRole).toString(), QStringLiteral("d.pdf"));
        QCOMPARE(resets.size(), 0);
    }

    // Files leaving the banner, or found over the size limit, take their own
    // rows out and no other: the rows that stay are the same rows, in order.
    void leavingFilesTakeOnlyTheirRows_data()
    {
        // kept names the files passed to retain(), overLimit is an item index or -1 for none, and
        // removals counts runs of adjacent rows, not rows.
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("overLimit");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("removals");
        const QStringList all{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf"), QStringLiteral("d.pdf"),
                              QStringLiteral("e.pdf")};
        QTest::newRow("a middle file") << QStringList{"a.pdf", "b.pdf", "d.pdf", "e.pdf"} << -1 << QStringList{"a.pdf", "b.pdf", "d.pdf", "e.pdf"} << 1;
        // b and d are not neighbours, so two rows leave in two removals; in "a run of files" b, c
        // and d leave in one.
        QTest::newRow("every other file") << QStringList{"a.pdf", "c.pdf", "e.pdf"} << -1 << QStringList{"a.pdf", "c.pdf", "e.pdf"} << 2;
        QTest::newRow("both ends") << QStringList{"b.pdf", "c.pdf", "d.pdf"} << -1 << QStringList{"b.pdf", "c.pdf", "d.pdf"} << 2;
        QTest::newRow("a run of files") << QStringList{"a.pdf", "e.pdf"} << -1 << QStringList{"a.pdf", "e.pdf"} << 1;
        QTest::newRow("all but one") << QStringList{"c.pdf"} << -1 << QStringList{"c.pdf"} << 2;
        QTest::newRow("one over the limit") << all << 1 << QStringList{"a.pdf", "c.pdf", "d.pdf", "e.pdf"} << 1;
        QTest::newRow("the last over the limit") << all << 4 << QStringList{"a.pdf", "b.pdf", "c.pdf", "d.pdf"} << 1;
    }
    void leavingFilesTakeOnlyTheirRows()
    {
        QFETCH(QStringList, kept);
        QFETCH(int, overLimit);
        QFETCH(QStringList, rows);
        QFETCH(int, removals);
        // All five are staged before the model is attached, so no late status change mixes with
        // the removals under test.
        activate({QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf"), QStringLiteral("d.pdf"), QStringLiteral("e.pdf")}, 5);
        DragCopyFooterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCoordinator(copies.get());
        // Qt moves persistent indexes along with their rows and invalidates those of removed rows,
        // which tells a true removal from a list that was rebuilt with the same names.
        QList<QPersistentModelIndex> before;
        for (int row = 0; row < model.rowCount(); ++row)
            before << QPersistentModelIndex(model.index(row));
        const auto nameAt = [&](const QModelIndex &index) { return model.data(index, DragCopyFooterModel::FilenameRole).toString(); };
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // The URLs are gathered first and retain() is called after the loop, so the item list does
        // not change while it is being walked.
        QList<QUrl> urls;
        for (const auto &item : copies->items())
            if (kept.contains(item->url.fileName()))
                urls << item->url;
        copies->retain(urls);
        if (overLimit >= 0)
            markOverLimit(overLimit);

        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << nameAt(model.index(row));
        QCOMPARE(shown, rows);
        QCOMPARE(removed.size(), removals);
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(resets.size(), 0);
        // Each row that stayed is still the row it was, now at its new place.
        QStringList stayed;
        // For "every other file" the five indexes end as 0, invalid, 1, invalid, 2, which reads
        // back as a, c, e.
        for (const QPersistentModelIndex &index : std::as_const(before))
            if (index.isValid())
                stayed << nameAt(index);
        QCOMPARE(stayed, rows);
        QCOMPARE(model.overLimitCount(), overLimit >= 0 ? 1 : 0);
    }

    // A drag and a copy hand out the staged copy, never the arriving file;
    // a row without a copy hands out nothing.
    void dragAndClipboardNameTheStagedCopy()
    {
        // waiting.pdf lies outside the approved folders, so it has settled with a failure and will
        // not get a copy later in the test.
        activate({QStringLiteral("ready.pdf"), QStringLiteral("waiting.pdf")}, 1);
        DragCopyFooterModel model;
        model.setCoordinator(copies.get());
        // Despite its name, url() gives a local path here, hence the fromLocalFile() around it
        // below.
        const QString staged = copies->items().at(0)->snapshot->url();
        const QString original = copies->items().at(0)->url.toLocalFile();
        // Without this, the checks below could pass even if the arriving file itself were handed
        // out.
        QVERIFY(staged != original);

        // The caller owns the returned payload; a null pointer means the row has nothing to drag.
        std::unique_ptr<QMimeData> payload(model.dragPayload(0));
        QVERIFY(payload);
        QCOMPARE(payload->urls(), QList<QUrl>{QUrl::fromLocalFile(staged)});
        QVERIFY(payload->hasFormat(QStringLiteral("text/uri-list")));
        QVERIFY(!model.dragPayload(1));
        QCOMPARE(model.data(model.index(0), DragCopyFooterModel::TooltipRole).toString(), DragCopyFooterModel::kReadyTooltip);

        model.copyToClipboard(0);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(staged)});
    }

    // The footer loads offscreen without a QML warning, draws its rows and
    // hides with the setting (which also stops the preparations).
    void footerLoadsCleanly()
    {
        // Gives one row of each kind: the report is staged, notes has no copy, and film.mov loses
        // its row to the size limit line.
        activate({QStringLiteral("Quarterly report with a rather long name.pdf"), QStringLiteral("notes"), QStringLiteral("film.mov")}, 1);
        markOverLimit(2);
        // Installed before the engine exists, and put back after the inner block has destroyed the
        // window, so warnings from loading and from teardown are both recorded.
        const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
        {
            QQuickView window;
            installDesignSystem(*window.engine());
            window.setColor(QColor(QStringLiteral("#1c1c22")));
            // Initial properties apply while the root object is being created, so they must be set
            // before setSource().
            window.setInitialProperties({{QStringLiteral("coordinator"), QVariant::fromValue<QObject *>(copies.get())}});
            window.setResizeMode(QQuickView::SizeRootObjectToView);
            window.setSource(QUrl(QStringLiteral("qrc:/Quimo/DragCopy/DragCopyFooter.qml")));
            QVERIFY2(window.status() == QQuickView::Ready,
                     qPrintable(window.errors().isEmpty() ? QString() : window.errors().first().toString()));
            window.resize(360, 200);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QQuickItem *root = window.rootObject();
            // Delegates may appear some time after the window is exposed, so this retries; the
            // checks after it rely on the rows being there.
            QTRY_COMPARE(texts(root, QStringLiteral("dragCopyStatus")),
                         (QStringList{DragCopyCoordinator::kReady, DragCopyFailure::kFileUnavailable}));
            QCOMPARE(texts(root, QStringLiteral("dragCopyFilename")).last(), NameDisplay::text(QStringLiteral("notes")));
            QCOMPARE(texts(root, QStringLiteral("dragCopySizeLimitText")), QStringList{DragCopyFailure::kTooLarge});
            QVERIFY(root->property("visible").toBool());
            QVERIFY(root->implicitHeight() > 88);

            // Each row's type is the shared chip: the type's symbol in its
            // colour, straight on the row, with no tile of its own behind it.
            const QImage shot = window.grabWindow();
            QList<QQuickItem *> chips;
            collectItems(root, QStringLiteral("dragCopyFileChip"), chips);
            QCOMPARE(chips.size(), 2);
            for (const QQuickItem *chip : chips) {
                const QString extension = chip->property("fileExtension").toString();
                // findChild() searches the chip's QObject children at any depth, unlike
                // collectItems(), which follows visual parents and skips hidden items.
                const auto *symbol = chip->findChild<QQuickItem *>(QStringLiteral("fileChipSymbol"));
                QVERIFY(symbol);
                QCOMPARE(symbol->property("name").toString(), FileChipTable::kindOf(extension).symbol);
                const QRectF box = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
                // The grabbed image is in device pixels while items use logical ones. On a screen
                // with a scale of 2, the 360 wide window gives a 720 wide image, so x = 10 is read
                // at pixel 20.
                const QPointF ratio(shot.width() / qreal(window.width()), shot.height() / qreal(window.height()));
                const auto at = [&](QPointF p) { return shot.pixelColor(QPoint(int(p.x() * ratio.x()), int(p.y() * ratio.y()))); };
                // The reference colour comes from 3 units left of the chip, at half its height,
                // where only the row is drawn.
                const QColor row = at(box.topLeft() + QPointF(-3, box.height() / 2));
                // Two opposite corners, 2 units inside the chip, must match the row; a tile
                // filling the chip would colour them differently.
                for (const QPointF &inside : {box.topLeft() + QPointF(2, 2), box.bottomRight() - QPointF(2, 2)})
                    QCOMPARE(at(inside), row);
            }

            // The picture is saved only when this variable names a folder; an ordinary run writes
            // nothing.
            const QString shots = qEnvironmentVariable("QUIMO_SHOT_DIR");
            if (!shots.isEmpty())
                shot.save(shots + QStringLiteral("/dragcopy-footer.png"));

            UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, false);
            QTRY_VERIFY(!root->property("visible").toBool());
            // Being invisible is not enough: a height left over would keep an empty gap in a
            // layout that holds the footer.
            QCOMPARE(root->implicitHeight(), 0.0);
            // Keeps the event loop running briefly so that warnings raised by hiding arrive while
            // the recorder is still installed.
            QTest::qWait(50);
        }
        qInstallMessageHandler(previous);
        // Checked only after the old handler is back, with the recorded messages as the failure
        // text.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestDragCopyFooter)
#include "tst_dragcopyfooter.moc"
