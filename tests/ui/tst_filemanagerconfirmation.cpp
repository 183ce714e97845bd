// The main window's confirmation of a file-manager hand-off: the sheet over a
// real arrival engine, driven through its buttons and keys, with any QML
// warning failing the test.

#include "arrival/EngineTestAccess.h"
#include "arrival/EngineFixture.h"

#include "files/VaultManager.h"
#include "ui/arrival/FileManagerSortConfirmation.h"
#include "support/QuickItems.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ArrivalPlugin)

using namespace quimo;
using namespace quimo::test;

namespace {

// Every warning the QML engine or its items print while a sheet is up.
QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    const bool fromQml = message.contains(QLatin1String(".qml")) || message.contains(QLatin1String("QML"))
        || category == QLatin1String("qml") || category == QLatin1String("js") || category.startsWith(QLatin1String("qt.qml"));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        g_qmlWarnings << message;
    g_previousHandler(type, context, message);
}

const char kHarness[] = R"(
import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Arrival

ApplicationWindow {
    id: root
    required property FileManagerSortConfirmation confirmation
    width: 1100
    height: 700
    visible: true
    function setIncreasedContrast(on) { Design.increasedContrast = on }
    // Bright, so that anything of it seen through the sheet shows.
    Rectangle { objectName: "behind"; anchors.fill: parent; color: "#00ff00" }
    FileManagerSortSheet {
        objectName: "sheet"
        confirmation: root.confirmation
    }
}
)";

// The sheet in a window of its own, over the engine of `rig`.
struct SheetHarness {
    QQmlEngine qml;
    FileManagerSortConfirmation model;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QObject *sheet = nullptr;

    explicit SheetHarness(NotificationEngine &engine) : model(engine)
    {
        installDesignSystem(qml);
        QQmlComponent component(&qml);
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/harness.qml")));
        root.reset(component.createWithInitialProperties({{QStringLiteral("confirmation"), QVariant::fromValue(&model)}}));
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        window = qobject_cast<QQuickWindow *>(root.get());
        sheet = root->findChild<QObject *>(QStringLiteral("sheet"));
    }
    bool ready() const { return window && sheet && QTest::qWaitForWindowExposed(window); }
    bool opened() const { return sheet->property("opened").toBool(); }
    QQuickItem *view() const { return sheet->property("contentItem").value<QQuickItem *>(); }
    QQuickItem *part(const char *name) const { return view()->findChild<QQuickItem *>(QLatin1String(name)); }
    // A real press and release in the middle of the button.
    void click(const char *button) const
    {
        QQuickItem *item = part(button);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

} // namespace

// Under each file's shown path, the refusal line drawn as `drawn` gives it
// (hidden where it is empty), with no direction control left in it.
bool refusalsDrawn(const QList<QQuickItem *> &shownPaths, const QStringList &drawn)
{
    if (shownPaths.size() != drawn.size())
        return false;
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        QQuickItem *line = shownPaths[i]->parentItem()->findChild<QQuickItem *>(QStringLiteral("entryRefusal"));
        const QString text = line ? line->property("text").toString() : QString();
        if (!line || line->isVisible() == drawn[i].isEmpty() || text != drawn[i] || text.contains(QChar(0x202E))) {
            qWarning() << "row" << i << "draws" << text << "not" << drawn[i];
            return false;
        }
    }
    return true;
}

// A request's files in `home`: a plain one beside one in a protected folder,
// and the sentence that refuses the protected one.
struct PlainAndProtected {
    QString fine; // ~/Documents/fine.txt
    QString key;  // ~/.ssh/id_ed25519
    QString keyRefused;
};
PlainAndProtected plainAndProtected(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QDir().mkpath(home + QStringLiteral("/.ssh"));
    return {writeFile(home + QStringLiteral("/Documents/fine.txt"), "text"), writeFile(home + QStringLiteral("/.ssh/id_ed25519"), "key"),
            QStringLiteral("\u201C") + NameDisplay::text(QStringLiteral("id_ed25519")) + QStringLiteral("\u201D is inside a protected folder.")};
}

class TestFileManagerConfirmation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(collectQmlWarnings); }
    void init() { g_qmlWarnings.clear(); }
    void cleanup() { QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join(u'\n'))); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void texts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("file") << "/home/me/Documents/Report 2026.pdf" << "Report 2026.pdf";
        QTest::newRow("no extension") << "/home/me/README" << "README";
        QTest::newRow("trailing slash") << "/home/me/Folder/" << "Folder";
        QTest::newRow("root") << "/" << "/";
    }
    void texts()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(FileManagerSortConfirmation::fileName(path), name);
        QCOMPARE(FileManagerSortConfirmation::countText(0), QStringLiteral("0 files"));
        QCOMPARE(FileManagerSortConfirmation::countText(1), QStringLiteral("1 file"));
        QCOMPARE(FileManagerSortConfirmation::countText(12), QStringLiteral("12 files"));
    }

    // What the sheet shows and what each answer does to the engine's held
    // request and to the files.
    void answers_data()
    {
        QTest::addColumn<QString>("request");  // none, files, gone (one file deleted after the read)
        QTest::addColumn<QString>("error");    // the engine's error before the answer ("" none)
        QTest::addColumn<QString>("action");   // none, cancel, confirm, escape, close
        QTest::addColumn<bool>("openAfter");
        QTest::addColumn<QString>("errorAfter");
        QTest::addColumn<bool>("moved");
        // The refusal is said under the file at fault (checked below); the
        // line under the list says what became of the request.
        const QString refused = FileManagerSortRequest::kRefusedMessage + QStringLiteral("\nThe file marked above can\u2019t be sorted.");
        QTest::newRow("no request: no sheet") << "none" << "" << "none" << false << "" << false;
        QTest::newRow("no request: closing does nothing") << "none" << "" << "close" << false << "" << false;
        QTest::newRow("request shown") << "files" << "" << "none" << true << "" << false;
        QTest::newRow("request with its error shown") << "files" << "Not now" << "none" << true << "Not now" << false;
        QTest::newRow("confirm takes the files in") << "files" << "" << "confirm" << false << "" << true;
        QTest::newRow("confirm with a file gone keeps the sheet") << "gone" << "" << "confirm" << true << refused << false;
        QTest::newRow("sort files is disabled by an error") << "files" << "Not now" << "confirm" << true << "Not now" << false;
        QTest::newRow("cancel drops the request") << "files" << "" << "cancel" << false << "" << false;
        QTest::newRow("cancel clears the error") << "files" << "Not now" << "cancel" << false << "" << false;
        QTest::newRow("escape drops the request") << "files" << "Not now" << "escape" << false << "" << false;
        QTest::newRow("closed another way drops the request") << "files" << "" << "close" << false << "" << false;
    }
    void answers()
    {
        QFETCH(QString, request);
        QFETCH(QString, error);
        QFETCH(QString, action);
        QFETCH(bool, openAfter);
        QFETCH(QString, errorAfter);
        QFETCH(bool, moved);

        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString documents = rig.home.home() + QStringLiteral("/Documents");
        QDir().mkpath(documents);
        const QString report = writeFile(documents + QStringLiteral("/Report.pdf"), "pdf");
        const QString notes = writeFile(documents + QStringLiteral("/notes.txt"), "notes");
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        QSignalSpy engineChanges(&rig.engine, &NotificationEngine::changed);

        if (request != QLatin1String("none")) {
            testAccess(rig.engine).setPendingFileManagerSortRequest(FileManagerSortRequest{QUuid::createUuid(), {report, notes}});
            if (!error.isEmpty())
                testAccess(rig.engine).setFileManagerRequestError(error);
            QTRY_VERIFY(harness.opened());
            QCOMPARE(harness.part("count")->property("text").toString(), QStringLiteral("2 files"));
            QCOMPARE(harness.part("fileList")->property("count").toInt(), 2);
            QCOMPARE(harness.part("error")->isVisible(), !error.isEmpty());
            QCOMPARE(harness.part("error")->property("text").toString(), error);
            QCOMPARE(harness.part("sortButton")->isEnabled(), error.isEmpty());
            QVERIFY(harness.part("cancelButton")->isEnabled());
        }
        if (request == QLatin1String("gone"))
            QFile::remove(notes);
        const qsizetype changesBefore = engineChanges.size();

        if (action == QLatin1String("cancel"))
            harness.click("cancelButton");
        else if (action == QLatin1String("confirm"))
            harness.click("sortButton");
        else if (action == QLatin1String("escape"))
            QTest::keyClick(harness.window, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            QMetaObject::invokeMethod(harness.sheet, "close");

        QTRY_COMPARE(harness.opened(), openAfter);
        QCOMPARE(bool(rig.engine.handoff().pendingFileManagerSortRequest()), openAfter);
        QCOMPARE(harness.model.presented(), openAfter);
        QCOMPARE(rig.engine.handoff().fileManagerRequestError().value_or(QString()), errorAfter.section(u'\n', 0, 0));
        QCOMPARE(harness.model.error(), errorAfter);
        if (request == QLatin1String("gone")) { // named through the name display, under the file
            QList<QQuickItem *> shownPaths;
            test::collect(harness.view(), QStringLiteral("entryPath"), shownPaths);
            QVERIFY(refusalsDrawn(shownPaths, {QString(), QStringLiteral("\u201C") + NameDisplay::text(QStringLiteral("notes.txt"))
                                                              + QStringLiteral("\u201D is no longer there.")}));
        }
        if (openAfter) {
            QCOMPARE(harness.part("error")->property("text").toString(), errorAfter);
            QCOMPARE(harness.part("sortButton")->isEnabled(), errorAfter.isEmpty());
        }
        if (request == QLatin1String("none"))
            QCOMPARE(engineChanges.size(), changesBefore); // nothing to drop, nothing touched
        if (moved) {
            QTRY_VERIFY(QFile::exists(rig.inbox + QStringLiteral("/Report.pdf")));
            QTRY_VERIFY(QFile::exists(rig.inbox + QStringLiteral("/notes.txt")));
            QTRY_COMPARE(QDir(VaultManager::vaultDirectory()).entryList(QDir::Files).size(), 2);
        } else {
            QTest::qWait(50);
            QVERIFY(QFile::exists(report));
            QVERIFY(!QFile::exists(rig.inbox + QStringLiteral("/Report.pdf")));
        }
    }

    // The sheet hides what lies behind it: its title is drawn on its own
    // opaque colour, and the window around it is dimmed.
    void sheetIsOpaque()
    {
        EngineRig rig;
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        testAccess(rig.engine).setPendingFileManagerSortRequest(FileManagerSortRequest{QUuid::createUuid(), {QStringLiteral("/home/me/a.txt")}});
        QTRY_VERIFY(harness.opened());
        QTRY_COMPARE(harness.view()->opacity(), 1.0);
        QQuickItem *title = harness.part("title");
        const QPoint besideTitle = title->mapToScene(QPointF(title->width() + 8, title->height() / 2)).toPoint();
        // Until the popup's own enter transition has ended.
        auto greenAt = [&](QPoint at) { return harness.window->grabWindow().pixelColor(at).green(); };
        QTRY_VERIFY2(greenAt(besideTitle) < 80, qPrintable(QString::number(greenAt(besideTitle))));
        QTRY_VERIFY2(greenAt({4, 4}) < 160, qPrintable(QString::number(greenAt({4, 4}))));
    }

    // A file manager hands over a name with a line break: the sheet opens
    // with the refusal already showing, the path escaped on screen, and
    // Sort files moves nothing.
    void nameWithALineBreakOpensRefused()
    {
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString documents = rig.home.home() + QStringLiteral("/Documents");
        QDir().mkpath(documents);
        const QString hostile = writeFile(documents + QStringLiteral("/two\nlines.txt"), "text");
        const QString handoff = NotificationEngine::fileManagerHandoffFile();
        QDir().mkpath(QFileInfo(handoff).path());
        writeFile(handoff, jsonStringArray({hostile}));
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        rig.engine.startWatching();
        QTRY_VERIFY(harness.opened());

        QQuickItem *error = harness.part("error");
        QTRY_VERIFY(error->isVisible());
        // Why is said under the one file; the line under the list says only
        // what became of it, read in full.
        {
            QList<QQuickItem *> shownPaths;
            test::collect(harness.view(), QStringLiteral("entryPath"), shownPaths);
            QVERIFY(refusalsDrawn(shownPaths, {QStringLiteral("The name of \u201C") + NameDisplay::text(QStringLiteral("two\nlines.txt"))
                                               + QStringLiteral("\u201D holds a line break.")}));
        }
        QCOMPARE(error->property("text").toString(), QStringLiteral("The file marked above can\u2019t be sorted."));
        QVERIFY(!error->property("truncated").toBool());
        QVERIFY(error->height() >= error->property("contentHeight").toReal());
        const QRectF onSheet = error->mapRectToItem(harness.view(), QRectF(0, 0, error->width(), error->height()));
        QVERIFY(QRectF(QPointF(0, 0), harness.view()->size()).contains(onSheet));
        QList<QQuickItem *> shownPaths;
        test::collect(harness.view(), QStringLiteral("entryPath"), shownPaths);
        QCOMPARE(shownPaths.size(), 1);
        QCOMPARE(shownPaths.first()->property("text").toString(), NameDisplay::text(QStringLiteral("~/Documents/two\nlines.txt")));
        QVERIFY(!shownPaths.first()->property("text").toString().contains(u'\n'));
        test::saveScreenshot(harness.window, QStringLiteral("file manager sheet refused"));

        harness.click("sortButton");
        QVERIFY(harness.opened());
        QVERIFY(QFile::exists(hostile));
        QVERIFY(QDir(rig.inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // Sort files on a request with a plain file among refused ones: the
    // whole request is refused, nothing moves, each refused file is named
    // under its row with why, the one that passed carries nothing, the
    // refusal names the first and counts the others, and the explanation
    // says that none is sorted while any is marked.
    void aPartlyRefusedSortNamesEachRefusedFile()
    {
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString home = rig.home.home();
        QDir().mkpath(home + QStringLiteral("/Documents/Folder"));
        const auto [fine, key, keyRefused] = plainAndProtected(home);
        const QString goneName = QStringLiteral("gone.txt");
        const QString gone = writeFile(home + QStringLiteral("/Documents/") + goneName, "text");
        const QString folder = home + QStringLiteral("/Documents/Folder");
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        testAccess(rig.engine).setPendingFileManagerSortRequest(FileManagerSortRequest{QUuid::createUuid(), {key, fine, gone, folder}});
        QTRY_VERIFY(harness.opened());
        QVERIFY(QFile::remove(gone));
        harness.click("sortButton");

        QQuickItem *error = harness.part("error");
        QTRY_VERIFY(error->isVisible());
        const QStringList drawn{keyRefused, QString(),
                                QStringLiteral("\u201C") + NameDisplay::text(goneName) + QStringLiteral("\u201D is no longer there."),
                                QStringLiteral("\u201C") + NameDisplay::text(QStringLiteral("Folder"))
                                    + QStringLiteral("\u201D is a folder, a link or another kind of entry, not a regular file.")};
        QList<QQuickItem *> shownPaths;
        test::collect(harness.view(), QStringLiteral("entryPath"), shownPaths);
        QCOMPARE(shownPaths.size(), 4);
        QVERIFY(refusalsDrawn(shownPaths, drawn));
        QCOMPARE(error->property("text").toString(),
                 FileManagerSortRequest::kRefusedMessage + QStringLiteral("\nThe 3 files marked above can\u2019t be sorted."));
        QCOMPARE(harness.part("explanation")->property("text").toString(),
                 QStringLiteral("Review the files requested from your file manager. Quimo sorts none of them while any is "
                                "marked below: change or leave out the marked files in your file manager, then try again."));
        QVERIFY(!harness.part("sortButton")->isEnabled());
        test::saveScreenshot(harness.window, QStringLiteral("file manager sheet sort partly refused"));

        // Nothing of the request moved, the plain file included.
        QVERIFY(harness.opened());
        QVERIFY(QFile::exists(fine) && QFile::exists(key));
        QVERIFY(QDir(rig.inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        harness.click("cancelButton");
        QTRY_VERIFY(!harness.opened());
    }

    // A hand-off read with a protected file, and with a file whose name is
    // bad: the sheet opens with each refused file marked with why, the
    // plain file unmarked, and Sort files refused before any click, as the
    // file manager's request is read, not only once Sort files is pressed.
    // The hand-off's general line shows only beside a file it does not
    // name, and the line under the list never says a listed reason again.
    void refusedFilesAreMarkedAsTheSheetOpens_data()
    {
        QTest::addColumn<bool>("badName");
        QTest::addColumn<bool>("plain");
        QTest::newRow("a protected file") << false << true;
        QTest::newRow("a protected file and a name with a line break") << true << true;
        QTest::newRow("a protected file alone") << false << false;
        QTest::newRow("a protected file and a name with a line break, no other") << true << false;
    }
    void refusedFilesAreMarkedAsTheSheetOpens()
    {
        QFETCH(bool, badName);
        QFETCH(bool, plain);
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString home = rig.home.home();
        const auto [fine, key, keyRefused] = plainAndProtected(home);
        QStringList handed{key};
        QStringList drawn{keyRefused};
        if (plain) {
            handed.prepend(fine);
            drawn.prepend(QString());
        }
        if (badName) {
            handed << writeFile(home + QStringLiteral("/Documents/bad\nname.txt"), "text");
            drawn << QStringLiteral("The name of \u201C") + NameDisplay::text(QStringLiteral("bad\nname.txt"))
                    + QStringLiteral("\u201D holds a line break.");
        }
        const QString handoff = NotificationEngine::fileManagerHandoffFile();
        QDir().mkpath(QFileInfo(handoff).path());
        writeFile(handoff, jsonStringArray(handed));
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        rig.engine.startWatching();
        QTRY_VERIFY(harness.opened());

        QQuickItem *error = harness.part("error");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(),
                 (plain ? NotificationEngine::kFileManagerRequestRefused + u'\n' : QString())
                     + (badName ? QStringLiteral("The 2 files marked above can\u2019t be sorted.")
                                : QStringLiteral("The file marked above can\u2019t be sorted.")));
        QList<QQuickItem *> shownPaths;
        test::collect(harness.view(), QStringLiteral("entryPath"), shownPaths);
        QVERIFY(refusalsDrawn(shownPaths, drawn));
        QVERIFY(!harness.part("sortButton")->isEnabled());
        test::saveScreenshot(harness.window, QStringLiteral("file manager sheet opens refused") + (badName ? QStringLiteral(" bad name") : QString())
                                                 + (plain ? QString() : QStringLiteral(" every file")));

        // A click on the refused button moves nothing and keeps the sheet.
        harness.click("sortButton");
        QVERIFY(harness.opened());
        QVERIFY(QFile::exists(fine) && QFile::exists(key));
        QVERIFY(QDir(rig.inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // Each file shows its name, and where it is with the home folder as "~"
    // (a place outside the home in full), both through the name display.
    void eachFileShowsItsNameAndWhereItIs_data()
    {
        QTest::addColumn<QString>("path"); // "~" stands for the test's home
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in the home") << "~/Documents/Notes/ideas.txt" << "ideas.txt" << "~/Documents/Notes/ideas.txt";
        QTest::newRow("right in the home") << "~/todo.txt" << "todo.txt" << "~/todo.txt";
        QTest::newRow("outside the home") << "/media/disk/scan.pdf" << "scan.pdf" << "/media/disk/scan.pdf";
        QTest::newRow("a folder beside the home's name") << "~x/a.txt" << "a.txt" << "~x/a.txt";
        QTest::newRow("a control in the name") << "~/Documents/a\u202Eb.txt" << "a\u202Eb.txt" << "~/Documents/a\u202Eb.txt";
    }
    void eachFileShowsItsNameAndWhereItIs()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        EngineRig rig;
        const QString home = rig.home.home();
        // "~x" is a folder whose path begins with the home's own path.
        const auto inHome = [&](QString p) { return p.startsWith(u'~') ? home + p.mid(1) : p; };
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        testAccess(rig.engine).setPendingFileManagerSortRequest(FileManagerSortRequest{QUuid::createUuid(), {inHome(path)}});
        QTRY_VERIFY(harness.opened());
        QList<QQuickItem *> paths;
        test::collect(harness.view(), QStringLiteral("entryPath"), paths);
        QCOMPARE(paths.size(), 1);
        const QString expected = shown.startsWith(QLatin1String("~x")) ? inHome(shown) : shown;
        QCOMPARE(paths.first()->property("text").toString(), NameDisplay::text(expected));
        const QList<QQuickItem *> lines = paths.first()->parentItem()->childItems();
        QCOMPARE(lines.first()->property("text").toString(), NameDisplay::text(name));
        test::saveScreenshot(harness.window, QStringLiteral("file manager sheet ") + QString::fromUtf8(QTest::currentDataTag()));
    }

    // Files the ask entry refused open the sheet as a refused hand-off
    // opens it, asking about them: the files, each refused one named with
    // why (its name through the name display), the explanation saying that
    // none was attached, the refusal naming the first refused file and
    // counting the others, Ask Quimo disabled and pressed to no effect,
    // Cancel closing it. A hand-off the person has yet to answer keeps the
    // sheet.
    void filesTheAskEntryRefusedAreShownRefused_data()
    {
        QTest::addColumn<bool>("handoffWaiting");
        QTest::newRow("the sheet free") << false;
        QTest::newRow("a hand-off waiting for its answer") << true;
    }
    void filesTheAskEntryRefusedAreShownRefused()
    {
        QFETCH(bool, handoffWaiting);
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        QDir().mkpath(rig.home.home() + QStringLiteral("/Private"));
        QDir().mkpath(rig.home.home() + QStringLiteral("/Documents"));
        const QString lease = writeFile(rig.home.home() + QStringLiteral("/Private/lease.pdf"), "pdf");
        const QString fine = writeFile(rig.home.home() + QStringLiteral("/Documents/fine.txt"), "text");
        const QString hostileName = QStringLiteral("fdp.\u202Eexe.pdf");
        const QString hostile = writeFile(rig.home.home() + QStringLiteral("/Documents/") + hostileName, "pdf");
        const QString waiting = writeFile(rig.home.home() + QStringLiteral("/Documents/waiting.txt"), "text");
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        if (handoffWaiting) {
            testAccess(rig.engine).setPendingFileManagerSortRequest(FileManagerSortRequest{QUuid::createUuid(), {waiting}});
            QTRY_VERIFY(harness.opened());
        }
        const QString outside = QStringLiteral("A file is outside the folders you approved for Quimo.");
        const QString direction = QStringLiteral("A file's name holds a direction control character.");
        rig.engine.handleRefusedServicesRequest({{lease, fine, hostile}, {outside, QString(), direction}, QString()});
        QTRY_VERIFY(harness.opened());
        QList<QQuickItem *> shownPaths;
        test::collect(harness.view(), QStringLiteral("entryPath"), shownPaths);
        QCOMPARE(shownPaths.size(), handoffWaiting ? 1 : 3);
        if (handoffWaiting) {
            QCOMPARE(shownPaths.first()->property("text").toString(), NameDisplay::text(QStringLiteral("~/Documents/waiting.txt")));
            QCOMPARE(harness.part("title")->property("text").toString(), QStringLiteral("Sort these files?"));
            QVERIFY(!harness.part("error")->isVisible());
            return;
        }
        QCOMPARE(shownPaths.first()->property("text").toString(), NameDisplay::text(QStringLiteral("~/Private/lease.pdf")));
        QCOMPARE(harness.part("title")->property("text").toString(), QStringLiteral("Ask about these files?"));
        QCOMPARE(harness.part("explanation")->property("text").toString(),
                 QStringLiteral("Review the files sent from your file manager. Quimo attached none of them to a chat: "
                                "it can\u2019t use the files marked below."));
        QCOMPARE(harness.part("sortButton")->property("label").toString(), QStringLiteral("Ask Quimo"));
        // Under each file, why it was refused, as drawn; nothing under the one that passed.
        const QString leaseRefused = QStringLiteral("\u201C\u2068lease.pdf\u2069\u201D is outside the folders you approved for Quimo.");
        const QString hostileRefused = QStringLiteral("The name of \u201C") + NameDisplay::text(hostileName)
            + QStringLiteral("\u201D holds a direction control character.");
        const QStringList drawn{leaseRefused, QString(), hostileRefused};
        QVERIFY(refusalsDrawn(shownPaths, drawn));
        QVERIFY(harness.part("error")->isVisible());
        QCOMPARE(harness.part("error")->property("text").toString(),
                 FileManagerSortRequest::kRefusedMessage + QStringLiteral("\nThe 2 files marked above can\u2019t be attached."));
        QVERIFY(!harness.part("sortButton")->isEnabled());
        test::saveScreenshot(harness.window, QStringLiteral("file manager sheet ask refused"));

        harness.click("sortButton");
        rig.engine.confirmFileManagerSortRequest(); // nor by any other way in
        QVERIFY(harness.opened());
        QVERIFY(QFile::exists(lease));
        QVERIFY(QDir(rig.inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!rig.engine.chatRequest().request());
        harness.click("cancelButton");
        QTRY_VERIFY(!harness.opened());
        QVERIFY(!rig.engine.handoff().pendingFileManagerSortRequest());
    }

    // A hundred long paths: the list scrolls inside 220 points while the
    // buttons stay on the sheet; a long name is cut in the middle on one
    // line, its path wraps in full; increased contrast brightens the
    // secondary texts.
    void manyLongPathsStayInsideTheSheet()
    {
        EngineRig rig;
        QStringList paths;
        const QString longName = QString(120, QLatin1Char('n')) + QStringLiteral(".txt");
        for (int i = 0; i < 100; ++i)
            paths << QStringLiteral("/home/me/%1/%2").arg(QString(40, QLatin1Char('a' + i % 26)), longName);
        SheetHarness harness(rig.engine);
        QVERIFY(harness.ready());
        testAccess(rig.engine).setPendingFileManagerSortRequest(FileManagerSortRequest{QUuid::createUuid(), paths});
        QTRY_VERIFY(harness.opened());

        QQuickItem *view = harness.view();
        QQuickItem *list = harness.part("fileList");
        QTRY_COMPARE(list->height(), 220.0); // once the layout has been polished
        QCOMPARE(view->width(), 480.0);
        QVERIFY(list->property("contentHeight").toDouble() > 220.0);
        QCOMPARE(harness.part("count")->property("text").toString(), QStringLiteral("100 files"));
        QQuickItem *sort = harness.part("sortButton");
        const QPointF sortBottom = sort->mapToItem(view, QPointF(0, sort->height()));
        QVERIFY(sortBottom.y() <= view->height());
        QVERIFY(view->height() < 480.0);

        // The first entry: its name on one elided line, its path whole, and
        // no refusal under it.
        QQuickItem *firstEntry = nullptr;
        for (QQuickItem *child : harness.part("entries")->childItems()) {
            if (!firstEntry && child->childItems().size() == 3)
                firstEntry = child; // the repeater itself has none
        }
        QVERIFY(firstEntry);
        const QList<QQuickItem *> lines = firstEntry->childItems();
        QCOMPARE(lines.size(), 3);
        QVERIFY(!lines[2]->isVisible());
        QVERIFY(lines[0]->property("truncated").toBool());
        QCOMPARE(lines[0]->property("lineCount").toInt(), 1);
        QCOMPARE(lines[1]->property("text").toString(), NameDisplay::text(paths.first()));
        QVERIFY(lines[1]->property("lineCount").toInt() > 1);

        QQuickItem *explanation = harness.part("explanation");
        QVERIFY(qAbs(explanation->property("color").value<QColor>().alphaF() - 0.55) < 0.01);
        QMetaObject::invokeMethod(harness.root.get(), "setIncreasedContrast", Q_ARG(QVariant, true));
        QVERIFY(qAbs(explanation->property("color").value<QColor>().alphaF() - 0.85) < 0.01);
        QVERIFY(qAbs(lines[1]->property("color").value<QColor>().alphaF() - 0.85) < 0.01);
        QMetaObject::invokeMethod(harness.root.get(), "setIncreasedContrast", Q_ARG(QVariant, false));
    }
};

QTEST_MAIN(TestFileManagerConfirmation)
#include "tst_filemanagerconfirmation.moc"
