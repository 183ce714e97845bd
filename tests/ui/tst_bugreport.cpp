// The bug report screen against the fake hosted service: what is sent, what
// the screen shows after, and what it keeps for another try.

#include "ScreenWindow.h"

#include "support/QuickItems.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "ui/bugreport/BugReportModel.h"
#include "ui/design/NameDisplay.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace quimo::test;
using quimo::bugreportui::BugReportModel;

namespace {

// Runs the bug report form two ways: through its model alone, and through the real QML screen
// loaded from this harness. The screen tests find the model and the items by object name, drive
// them with keys, clicks and files, then compare the model's state, the text on screen and, where
// a report is sent, the request that reached the ServiceTestBed. QML warnings gather in the shared
// g_warnings list, which is emptied before each test and must be empty when a screen test ends.
// Renaming an object in the QML therefore breaks these lookups.
const char kHarness[] = R"(
import QtQuick
import Quimo.BugReport
Window {
    id: harness
    required property var services
    width: 760; height: 620; visible: true; color: "#161618"
    BugReportScreen { objectName: "bugReportScreen"; anchors.fill: parent; services: harness.services }
}
)";

// Stands in for the settings object: the screen reads the user's name only.
class NameHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName MEMBER userName CONSTANT)
public:
    // CONSTANT gives the property no change signal, so the name has to be set before the screen is
    // loaded; a later change would not reach a QML binding.
    QString userName;
};

// The chooser is a widget and not an item in the QML scene, so it is looked for among the
// application's top-level windows. Null means none is on show, which lets callers wait for it to
// open and also to close.
QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A dialog that was closed can stay in the list until it is deleted; without the
        // visibility check, a wait for it to close could go on finding it.
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QString statusText(QQuickWindow *window)
{
    return itemsNamed(window, QStringLiteral("sendStatusText"), false).value(0)->property("text").toString();
}

} // namespace

// The screen on show with its model and its description editor.
struct ShownReport {
    // Members are set up in the order they are declared, not the order written here: showScreen
    // fills in window while root is being made, and the two lookups after it depend on that.
    ShownReport()
        : root(showScreen(engine, kHarness, nullptr, &window))
        , model(root ? root->findChild<BugReportModel *>(QStringLiteral("bugReportModel")) : nullptr)
        , editor(window ? itemsNamed(window, QStringLiteral("descriptionEditor")).value(0) : nullptr)
    {
    }
    // Declared first so that it is destroyed last, after the QML objects it created.
    QQmlEngine engine;
    // Has to stand above root. Declared below it, the null initialiser would run after showScreen
    // and wipe the pointer just written.
    QQuickWindow *window = nullptr;
    // The one owning member. The model is found among its children, so that pointer is good only
    // as long as this object lives.
    std::unique_ptr<QObject> root;
    // Null when the screen did not load or the object name is not found, as is the editor; tests
    // check both before use.
    BugReportModel *model;
    QQuickItem *editor;
};

// Qt Test calls the private slots itself: a slot ending in _data fills the table, and the slot of
// the same name then runs once for each row.
class TestBugReport : public QObject
{
    Q_OBJECT

private slots:
    // Keeps the handler that was there before, so that cleanupTestCase can put it back once the
    // last test has run.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Runs before every data row too, so a warning from one row cannot fail the next.
    void init() { g_warnings.clear(); }

    void firstName_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("firstName");
        // Outer blanks go first, then the name is cut at the first space: "  Ada   Lovelace "
        // becomes "Ada   Lovelace " and then "Ada".
        QTest::newRow("two words, spaces around and between") << "  Ada   Lovelace " << "Ada";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only spaces") << "   " << "";
        QTest::newRow("tab is no word break") << "Ada\tLovelace" << "Ada\tLovelace";
        QTest::newRow("tabs trimmed at the ends") << "\tAda \t" << "Ada";
        // QString::trimmed() would strip this line break as well, so it can't simply replace the
        // trimming done here.
        QTest::newRow("line break kept") << "Ada\n" << "Ada\n";
    }
    void firstName()
    {
        QFETCH(QString, userName);
        QTEST(BugReportModel::firstNameOf(userName), "firstName");
    }

    void sendNeedsVisibleText_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("canSubmit");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces and line breaks") << " \n\t \n" << false;
        QTest::newRow("one visible character") << "\n x \n" << true;
    }
    void sendNeedsVisibleText()
    {
        QFETCH(QString, description);
        QFETCH(bool, canSubmit);
        ServiceTestBed bed;
        BugReportModel model;
        model.setDescription(description);
        QCOMPARE(model.canSubmit(), canSubmit);
        // Called even when canSubmit() is false: the model itself has to refuse a blank report,
        // not just the button on the screen.
        model.submit();
        QCOMPARE(model.isSubmitting(), canSubmit);
        if (canSubmit) {
            // Connecting this late misses nothing, as the check above has shown the report still
            // under way and no event loop has run since.
            QSignalSpy done(&model, &BugReportModel::finished);
            QVERIFY(done.wait(10000));
        }
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v1/bug-report")), canSubmit ? 1 : 0);
    }

    // A report sent from the screen: a success clears the form; any failure
    // (a refused credential, a time-out, a server error, a connection that
    // dropped) keeps it for another try and says so, naming the cause where
    // the person can act on it.
    void sendFromScreen_data()
    {
        QTest::addColumn<bool>("withScreenshot");
        QTest::addColumn<QString>("reply"); // "ok", "401", "500", "timeout", "drop"
        QTest::addColumn<QString>("told");
        // Three rows share these words: a refused credential, a 500 and a time-out look the same
        // to the person, and only the dropped connection has its own text.
        const QString failed = QStringLiteral("Couldn't send. Try again in a moment.");
        QTest::newRow("text only") << false << "ok" << "Sent. Thanks for catching that.";
        QTest::newRow("with screenshot") << true << "ok" << "Sent. Thanks for catching that.";
        QTest::newRow("credential refused") << true << "401" << failed;
        QTest::newRow("server error") << false << "500" << failed;
        QTest::newRow("time-out") << true << "timeout" << failed;
        QTest::newRow("connection dropped") << false << "drop" << kDroppedBeforeAnswerWords;
    }
    void sendFromScreen()
    {
        QFETCH(bool, withScreenshot);
        QFETCH(QString, reply);
        QFETCH(QString, told);
        ServiceTestBed bed;
        ManualClock idle;
        // Puts the session's idle time under the test's control, so the time-out row need not sit
        // through it in real time.
        PinnedSession::setIdleClock(&idle);
        // Replies are scripted before anything is sent. An "ok" row matches no branch and gets the
        // service's default answer.
        if (reply == QStringLiteral("401"))
            bed.service->script(QStringLiteral("/v1/bug-report"), {FakeReply::json(401, {{"error", "unauthorized"}})});
        else if (reply == QStringLiteral("500"))
            bed.service->script(QStringLiteral("/v1/bug-report"), {FakeReply::text(500, "boom")});
        else if (reply == QStringLiteral("timeout"))
            bed.service->script(QStringLiteral("/v1/bug-report"), {FakeReply::stall()});
        else if (reply == QStringLiteral("drop"))
            bed.service->script(QStringLiteral("/v1/bug-report"), {FakeReply::drop()});
        // Declared ahead of the engine and root, so it outlives the QML that reads it.
        NameHolder settings;
        settings.userName = QStringLiteral(" Ada Lovelace ");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, &settings, &window);
        QVERIFY(window);
        auto *model = root->findChild<BugReportModel *>(QStringLiteral("bugReportModel"));
        QVERIFY(model);
        // The screen shows the name in its NameDisplay form, while the request body further down
        // carries the plain "Ada".
        QCOMPARE(statusText(window), "Sending as " + NameDisplay::text("Ada"));
        QQuickItem *send = itemsNamed(window, QStringLiteral("sendReport")).value(0);
        QVERIFY(send && !send->isEnabled());

        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 90));
        if (withScreenshot) {
            const QString file = bed.home.path() + QStringLiteral("/shot.png");
            QVERIFY(picture.save(file));
            // The first path does not exist. It must be passed over without stopping the second
            // from being attached, and the call still returns true.
            QVERIFY(model->attachFiles({QUrl::fromLocalFile(bed.home.path() + QStringLiteral("/missing.png")),
                                        QUrl::fromLocalFile(file)}));
            QTRY_VERIFY(!itemsNamed(window, QStringLiteral("screenshotPicture")).isEmpty());
        }
        // Blank space at both ends is dropped from what is sent, while the line break inside
        // stays.
        model->setDescription(QStringLiteral("\n  It broke\nwhen I dropped a folder  \n"));
        QVERIFY(send->isEnabled());
        QSignalSpy done(model, &BugReportModel::finished);
        // Emits the button's signal directly, which would work on a disabled button too; hence the
        // separate check that it is enabled.
        QMetaObject::invokeMethod(send, "clicked");
        QVERIFY(model->isSubmitting());
        QVERIFY(!send->isEnabled());
        // Still said while the report is on its way.
        QCOMPARE(statusText(window), "Sending as " + NameDisplay::text("Ada"));
        if (reply == QStringLiteral("timeout")) {
            // The clock may move only once the request has arrived. Advanced earlier, the jump
            // could fall before the wait for an answer began and no time-out would follow.
            QTRY_COMPARE(bed.service->requestCount(QStringLiteral("/v1/bug-report")), 1);
            idle.advance(std::chrono::seconds(31));
        }
        QVERIFY(done.wait(10000));

        const auto sent = bed.service->requests(QStringLiteral("/v1/bug-report"));
        // Exactly one, in the failure rows too: a failed report is not sent again by itself.
        QCOMPARE(sent.size(), 1);
        const json body = json::parse(sent.first().body.toStdString());
        QVERIFY(body["firstName"] == "Ada");
        QVERIFY(body["description"] == "It broke\nwhen I dropped a folder");
        // Without a screenshot the key is left out altogether, not sent empty.
        QCOMPARE(body.contains("imageBase64"), withScreenshot);
        if (withScreenshot) {
            // Read back as PNG, which is lossless, so the size and a sample pixel can be compared
            // exactly.
            const QImage got = QImage::fromData(
                QByteArray::fromBase64(QByteArray::fromStdString(body["imageBase64"].get<std::string>())), "PNG");
            QCOMPARE(got.size(), picture.size());
            QCOMPARE(got.pixelColor(3, 3), picture.pixelColor(3, 3));
        }

        const bool ok = reply == QStringLiteral("ok");
        QCOMPARE(model->submitState(), ok ? QStringLiteral("success") : QStringLiteral("failure"));
        QCOMPARE(statusText(window), told);
        QCOMPARE(model->description().isEmpty(), ok);
        // For example, "credential refused" keeps its picture (true and not ok), while "with
        // screenshot" has lost it after the success.
        QCOMPARE(model->hasScreenshot(), withScreenshot && !ok);
        // The button follows the description: emptied by a success it is disabled again, kept
        // after a failure it allows another try at once.
        QCOMPARE(send->isEnabled(), !ok);
        saveScreenshot(window, QStringLiteral("bug-report-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The empty screenshot zone by keyboard alone: Tab reaches it and draws
    // its ring, Space or Return opens the chooser, and a chosen file that is
    // no picture is named on screen while a picture is attached.
    void zoneByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("attached");
        QTest::newRow("Space, a picture") << int(Qt::Key_Space) << "shot.png" << true;
        QTest::newRow("Return, a text file") << int(Qt::Key_Return) << "notes.txt" << false;
        // The suffix says picture and the content does not; the content has to decide.
        QTest::newRow("Space, text named as a picture") << int(Qt::Key_Space) << "fake.png" << false;
    }
    void zoneByKeyboard()
    {
        QFETCH(int, key);
        QFETCH(QString, file);
        QFETCH(bool, attached);
        ServiceTestBed bed;
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(bed.home.home() + QStringLiteral("/shot.png")));
        bed.home.writeFile(QStringLiteral("notes.txt"), "not a picture");
        bed.home.writeFile(QStringLiteral("fake.png"), "not a picture either");
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        const auto root = showScreen(engine, kHarness, nullptr, &window);
        QVERIFY(window);
        auto *model = root->findChild<BugReportModel *>(QStringLiteral("bugReportModel"));
        QQuickItem *zone = itemsNamed(window, QStringLiteral("screenshotZone")).value(0);
        QVERIFY(model && zone);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Opening and activating the window shows neither ring, so the one found later comes from
        // the Tab presses.
        QVERIFY(itemsNamed(window, QStringLiteral("screenshotFocusRing")).isEmpty());
        QVERIFY(itemsNamed(window, QStringLiteral("descriptionFocusRing")).isEmpty());
        // The limit turns an unreachable zone into a failed check instead of an endless loop,
        // without fixing the zone's exact place in the Tab order.
        for (int i = 0; i < 6 && !zone->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY2(zone->hasActiveFocus(), "Tab never reaches the screenshot zone");
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("screenshotFocusRing")).size(), 1);
        saveScreenshot(window, QStringLiteral("bug-report-zone-focused"));

        QTest::keyClick(window, Qt::Key(key));
        QFileDialog *dialog = nullptr;
        // The assignment is meant: the macro evaluates it again on each try, so dialog ends up
        // holding the chooser that was found. This relies on the chooser opening without blocking
        // the key press above.
        QTRY_VERIFY2((dialog = shownDialog()), "no chooser opened");
        // The file's name typed into the chooser, as a person does.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // The object name belongs to Qt's own widget dialog; a native platform chooser would have
        // no such child.
        QVERIFY(name);
        QTest::keyClicks(name, bed.home.home() + u'/' + file);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!shownDialog());
        if (attached) {
            QTRY_VERIFY(model->hasScreenshot());
            QCOMPARE(model->screenshot().size(), picture.size());
            QVERIFY(itemsNamed(window, QStringLiteral("attachProblem")).isEmpty());
            // Attached, the zone shows the picture and is no button any more.
            QVERIFY(!zone->property("activeFocusOnTab").toBool());
        } else {
            QTRY_COMPARE(itemsNamed(window, QStringLiteral("attachProblem")).size(), 1);
            const QString said = itemsNamed(window, QStringLiteral("attachProblem")).value(0)->property("text").toString();
            // The notice has to name the file in its display form, so the expected name goes
            // through NameDisplay as well.
            QVERIFY2(said.contains(NameDisplay::text(file)) && said.contains(QStringLiteral("isn't a picture")), qPrintable(said));
            QVERIFY(!model->hasScreenshot());
            saveScreenshot(window, QStringLiteral("bug-report-not-a-picture"));
            // A picture dropped or pasted next ends the notice.
            QGuiApplication::clipboard()->setImage(picture);
            // Sent while the description does not have the focus, so the paste has to be handled
            // by the screen as a whole.
            QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
            QTRY_VERIFY(itemsNamed(window, QStringLiteral("attachProblem")).isEmpty());
        }
        // The offscreen platform's own note on the chooser's window; no view's warning.
        g_warnings.removeIf([](const QString &w) { return w.startsWith(QLatin1String("This plugin does not support")); });
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The description hands Tab and Shift+Tab on, as a form does: the
    // report keeps no tab, and the keyboard reaches what follows it.
    void descriptionPassesTabOn()
    {
        ServiceTestBed bed;
        const ShownReport shown;
        QVERIFY(shown.model && shown.editor);
        QQuickWindow *window = shown.window;
        QQuickItem *editor = shown.editor;
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The click goes to the editor's middle, mapped from the item's own coordinates to the
        // window's, which mouseClick expects.
        QTest::mouseClick(window, Qt::LeftButton, {}, editor->mapToScene(QPointF(editor->width() / 2, editor->height() / 2)).toPoint());
        QTRY_VERIFY(editor->hasActiveFocus());
        // Being written, it shows the focus look, however it was reached.
        QTRY_COMPARE(itemsNamed(window, QStringLiteral("descriptionFocusRing")).size(), 1);
        for (const QChar c : QStringLiteral("Steps"))
            QTest::keyClick(window, c.toLatin1());
        QTRY_COMPARE(shown.model->description(), QStringLiteral("Steps"));
        // Asked of the focus chain before Tab is pressed, so the test holds whichever item comes
        // next in the layout.
        QQuickItem *next = editor->nextItemInFocusChain(true);
        QVERIFY(next && next != editor);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(window->activeFocusItem(), next);
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(editor->hasActiveFocus());
        // Shift+Tab can arrive as Backtab or as Tab with Shift held. The first form was used to
        // come back to the editor; this one has to leave it too.
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(!editor->hasActiveFocus());
        // Neither Tab nor Shift+Tab may have put a character into the text.
        QCOMPARE(shown.model->description(), QStringLiteral("Steps"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Ctrl+V anywhere attaches the clipboard's picture, and the focused
    // description still gets the key; with text only on the clipboard
    // nothing is attached.
    void pasteAttachesImages()
    {
        ServiceTestBed bed;
        const ShownReport shown;
        QVERIFY(shown.model && shown.editor);
        QQuickWindow *window = shown.window;
        BugReportModel *model = shown.model;
        QQuickItem *editor = shown.editor;
        editor->forceActiveFocus();
        QTRY_VERIFY(editor->hasActiveFocus());

        QGuiApplication::clipboard()->setText(QStringLiteral("pasted words"));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!model->hasScreenshot());
        // The text arriving shows that the screen's own handling of Ctrl+V does not swallow the
        // key.
        QTRY_COMPARE(model->description(), QStringLiteral("pasted words"));

        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(picture);
        // With Shift held as well, the key still counts as a paste, here with the description
        // focused.
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(model->hasScreenshot());
        QCOMPARE(model->screenshot().size(), picture.size());

        // The remove button clears it; a file that is not a picture attaches nothing.
        QQuickItem *remove = itemsNamed(window, QStringLiteral("removeScreenshot")).value(0);
        QVERIFY(remove);
        QMetaObject::invokeMethod(remove, "clicked");
        QVERIFY(!model->hasScreenshot());
        const QString text = bed.home.writeFile(QStringLiteral("notes.txt"), "not a picture");
        QVERIFY(!model->attachFiles({QUrl::fromLocalFile(text)}));
        QVERIFY(!model->hasScreenshot());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// Creates a QApplication, as widgets are linked in; the file chooser could not exist under a plain
// QGuiApplication.
QTEST_MAIN(TestBugReport)
#include "tst_bugreport.moc"
