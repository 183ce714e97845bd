// Hostile names in every list that shows a file, folder, project or template
// name, drawn through the rows those lists use: each shows the escaped form
// as plain text on one line, keeps its row's height, and fetches nothing.

#include "core/FileName.h"
#include "support/QuickItems.h"
#include "arrival/NotificationState.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <memory>

// Feeds awkward names into QML rows, a banner window, a link and an action button, draws each in a
// real window, then walks the item tree to check what the text items hold. Data functions pair a
// component or banner state with a name, and the test bodies swap in the port of a local HTTP
// listener where a name carries an image link. Requests gather in one list across the whole run,
// and the last test reads it, so that test must stay last. Warnings are gathered too, but cleared
// before each data row. The imports here link the static QML modules so that the import lines
// built at run time resolve.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_StashPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_HistoryPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TreePlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)

using namespace quimo;

namespace {

// A list's row as its list makes it: the module and type, and the row's
// properties for one name.
struct Row {
    const char *list;
    const char *type;
    // Builds the initial properties for one name. It runs once for the harmless name and again for
    // the hostile one, so it must not keep state between calls.
    std::function<QVariantMap(const QString &)> properties;
    // What the row shows for the name, where it is more than the name.
    std::function<QString(const QString &)> shown = [](const QString &name) { return name; };
};

// Shared by StashRow and StashCard, which take the same properties. The name goes into the path as
// well as the file name, so a text drawn from either would be caught.
QVariantMap stashRow(const QString &name)
{
    return {{"index", 0}, {"filename", name}, {"fileExtension", "pdf"}, {"stashPath", "/tmp/stash/" + name},
            {"sizeText", "2 KB"}, {"sourceDomain", "example.com"}, {"stashedAgo", "2h ago"},
            {"expiryLabel", "5d left"}, {"expiryColor", "#FFFFFF"}};
}

const QList<Row> &rows()
{
    // Built once on first use and never changed afterwards, because the data function stores a
    // row's index rather than the row, and the test body looks it up again by that index.
    static const QList<Row> all = {
        {"Quimo.Projects", "ProjectListRow", [](const QString &name) {
             return QVariantMap{{"projectId", "p"}, {"name", name}, {"projectColor", "#60A5FA"}, {"ruleCount", 3},
                                {"isSelected", false}, {"accessibleName", name}};
         }},
        {"Quimo.Stash", "StashRow", stashRow},
        {"Quimo.Stash", "StashCard", stashRow},
        {"Quimo.History", "HistoryRow", [](const QString &name) {
             // The name goes into five properties here, so whichever of them the row draws is
             // covered by the search for raw text.
             return QVariantMap{{"index", 0}, {"entryId", "8346d5a8-86b0-48bf-b8ee-7d548878dc96"}, {"filename", name},
                                {"originalFilename", name}, {"fileExtension", "pdf"},
                                {"action", "move"}, {"sourceLabel", name}, {"destinationLabel", name},
                                {"trashText", ""}, {"returnedName", ""}, {"triggerLabel", "Rule"}, {"timeLabel", "now"},
                                {"projectName", name}, {"projectColor", "#60A5FA"}, {"voiceQuote", ""},
                                {"isUndone", false}, {"inactive", false}, {"undoHelp", ""}, {"undoEnabled", true},
                                {"undoDimmed", false}, {"undoRefusal", ""}, {"aboutFolder", false}};
         }},
        {"Quimo.Tree", "FolderTreeRow", [](const QString &name) {
             return QVariantMap{{"index", 0}, {"name", name}, {"relativePath", name}, {"depth", 1},
                                {"childCount", 2}, {"expanded", false}, {"note", ""}};
         }},
        {"Quimo.Tree", "TemplateTreeRow", [](const QString &name) {
             return QVariantMap{{"modelData", QVariantMap{{"name", name}, {"note", ""}, {"depth", 1}, {"isToken", false}}}};
         }},
        {"Quimo.Dashboard", "InboxFileRow", [](const QString &name) {
             return QVariantMap{{"index", 0}, {"path", "/tmp/in/" + name}, {"name", name}, {"fileExtension", "pdf"}};
         }},
        {"Quimo.Chat", "ChatPickedChip", [](const QString &name) { return QVariantMap{{"name", name}}; }},
        {"Quimo.Settings", "FolderRow", [](const QString &name) {
             // This row draws a path, so it also sets `shown`: for the name "<h1>Big" the text
             // looked for is the escaped form of "~/<h1>Big", not of the bare name.
             return QVariantMap{{"folder", QVariantMap{{"path", "~/" + name}, {"countText", "3 files"}, {"removable", false},
                                                       {"canRemove", true}, {"index", 0}, {"state", "ok"}}}};
         }, [](const QString &name) { return "~/" + name; }},
        {"Quimo.DragCopy", "DragCopyRowAppearance", [](const QString &name) {
             return QVariantMap{{"filename", name}, {"fileExtension", "pdf"}, {"status", ""}};
         }},
    };
    return all;
}

// Whether a text of the row shows exactly `shown`, as plain text.
bool showsEscaped(QQuickItem *item, const QString &shown)
{
    // The match is on the `text` property, which keeps the whole string even when the drawing is
    // elided, so the 500-character name can still match. Visibility is not considered here.
    if (item->inherits("QQuickText") && item->property("text").toString() == shown)
        return item->property("textFormat").toInt() == 0; // Text.PlainText
    // A match in the wrong format returns false for that item, and the search goes on through its
    // siblings; one plain-text match anywhere below is enough.
    for (QQuickItem *child : item->childItems())
        if (showsEscaped(child, shown))
            return true;
    return false;
}

// Every drawn text of the row that holds a raw character the name display
// would have escaped (markup is fine as plain text; controls are not).
QStringList unescapedTexts(QQuickItem *item)
{
    QStringList out;
    // isVisible() is the effective state, so an item under a hidden parent is skipped as well.
    if (item->inherits("QQuickText") && item->isVisible()) {
        const QString text = item->property("text").toString();
        // A "\r\n" in a name is caught by its "\n". Markup is deliberately not looked for: the
        // escaped name may hold it, and the format check covers that case.
        if (text.contains(u'\n') || text.contains(QChar(0x202E)) || FileName::hasRawBytes(text))
            out << text;
    }
    for (QQuickItem *child : item->childItems())
        out << unescapedTexts(child);
    return out;
}

// Every drawn text of the item that contains `shown`, as plain text.
bool showsWithin(QQuickItem *item, const QString &shown)
{
    // Looks for the name inside a longer text, since a banner may put it in a sentence or a path.
    // Unlike showsEscaped, it counts visible texts only.
    if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString().contains(shown))
        return item->property("textFormat").toInt() == 0; // Text.PlainText
    for (QQuickItem *child : item->childItems())
        if (showsWithin(child, shown))
            return true;
    return false;
}

// A banner state naming the file `name`, as the flows put each on the banner.
NotificationState bannerState(const QString &kind, const QString &name)
{
    using namespace BannerState;
    // The name sits between two harmless ones, so the group states are tested with it as one
    // member of a list rather than as the first file.
    const QStringList group{QStringLiteral("a.pdf"), name, QStringLiteral("b.pdf")};
    if (kind == QLatin1String("single"))
        return awaitingChoice{name, QStringLiteral("pdf"), false};
    if (kind == QLatin1String("group"))
        return groupAwaitingChoice{group};
    if (kind == QLatin1String("listening"))
        return listening{name, QStringLiteral("pdf"), false};
    if (kind == QLatin1String("group listening"))
        return batchListening{group};
    if (kind == QLatin1String("prompt"))
        return batchPrompt{group};
    if (kind == QLatin1String("processing"))
        return processing{name, QStringLiteral("pdf"), std::nullopt};
    if (kind == QLatin1String("done"))
        return done{name, QStringLiteral("pdf"), QStringLiteral("~/Documents/") + name, QStringLiteral("Filed it.")};
    // Any kind not matched above ends up here, so a misspelt kind in the data function would
    // quietly test the error state again.
    return error{name, QStringLiteral("pdf"), QStringLiteral("Couldn't sort this file.")};
}

} // namespace

// One object serves the whole run, so the listener and its request list outlive each test's engine
// and window, and the final test can see what earlier tests caused.
class TestHostileNames : public QObject
{
    Q_OBJECT

    QTcpServer m_listener;
    QStringList m_requests; // the first line of each request the listener saw

    QString hostile(QString name) const
    {
        // `name` is a by-value copy, so the replacement leaves the caller's string alone. Names
        // without the placeholder come back unchanged. The listener must already be listening, or
        // the port would be 0.
        return name.replace(QStringLiteral("%PORT%"), QString::number(m_listener.serverPort()));
    }

    // An engine with the design system, and a window of `size` to show its rows in.
    struct Stage {
        // The engine is declared before the window so that it is destroyed after it. Items from
        // make() are held in variables declared after the Stage, so they go before both.
        QQmlEngine engine;
        QQuickWindow window;
        explicit Stage(QSize size)
        {
            installDesignSystem(engine);
            window.resize(size);
        }
        bool shown()
        {
            window.show();
            return QTest::qWaitForWindowExposed(&window);
        }
    };

    // Creates the row from a two-line QML document, such as "import Quimo.Tree" followed by
    // "FolderTreeRow {}". The caller owns the result, which must not outlive the stage; it is null
    // if creation failed, so callers check it first.
    std::unique_ptr<QQuickItem> make(Stage &stage, const Row &row, const QString &name)
    {
        QQmlEngine &engine = stage.engine;
        QQuickWindow &window = stage.window;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import %1\n%2 {}").arg(QLatin1String(row.list), QLatin1String(row.type)).toUtf8(),
                          QUrl(QStringLiteral("qrc:/hostilenames.qml")));
        // The properties are set during creation rather than afterwards, which is what QML's
        // required properties need.
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.createWithInitialProperties(row.properties(name))));
        if (!item) {
            qWarning() << component.errors();
            return item;
        }
        // This sets the visual parent, which puts the item in the scene; ownership stays with the
        // unique_ptr.
        item->setParentItem(window.contentItem());
        // The same fixed width for each item makes the heights of two rows comparable, and it fits
        // within the stages, the narrowest of which is 440 wide.
        item->setWidth(420);
        return item;
    }

private slots:
    void initTestCase()
    {
        test::g_previous = qInstallMessageHandler(test::recordWarnings);
        // No port is given, so the system picks a free one; hostile() reads it back.
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
        // Each request's first line is kept; it is answered "not found".
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request line may arrive in pieces. Returning leaves the bytes buffered
                    // until a later readyRead completes the line.
                    if (!socket->canReadLine())
                        return;
                    m_requests << QString::fromLatin1(socket->readLine()).trimmed();
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                // The socket is a child of the server and would otherwise stay until the server is
                // destroyed.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Qt Test calls this before each data row, so a warning is charged to the row that caused it.
    // m_requests is left alone, as it must last until the final test.
    void init() { test::g_warnings.clear(); }

    void rowsShowNamesEscaped_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        // The override character makes "invoice", U+202E, "fdp.exe" read as "invoiceexe.pdf" when
        // drawn raw. In "caf\xE9 menu.pdf" the byte E9 is followed by a space, which is not valid
        // UTF-8.
        const QList<QPair<const char *, QString>> names = {
            {"image tag", "<img src=\"http://127.0.0.1:%PORT%/row.png\">"},
            {"markup", "<b>bold</b> <i>i</i> <u>u</u> <s>s</s> report.pdf"},
            {"heading", "<h1>Big"},
            {"entity", "Tom &amp; Jerry"},
            {"direction override", QStringLiteral("invoice\u202Efdp.exe")},
            {"line breaks", "Report\nfinal\r\nv2.pdf"},
            {"not UTF-8", FileName::decode("caf\xE9 menu.pdf")},
            {"emoji sequence", QString::fromUtf8("👨‍👩‍👧 family 🇫🇷.jpg")},
            {"500 characters", QString(500, u'm')},
        };
        // Crosses the rows with the names: 10 rows and 9 names give 90 cases, tagged for example
        // "StashRow: heading".
        for (int r = 0; r < rows().size(); ++r)
            for (const auto &[label, name] : names)
                QTest::addRow("%s: %s", rows()[r].type, label) << r << name;
    }
    void rowsShowNamesEscaped()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        name = hostile(name);
        Stage stage({440, 400});
        // The harmless row is the yardstick for the height. It is built with the same type, width
        // and window, so the name is the sole difference.
        const auto plain = make(stage, rows()[row], QStringLiteral("report.pdf"));
        QVERIFY(plain);
        const auto shown = make(stage, rows()[row], name);
        QVERIFY(shown);
        // Moves the hostile row below the harmless one, which stays at the top of the 400-high
        // window.
        shown->setY(200);
        QVERIFY(stage.shown());
        // Grabbing the window forces a frame to be rendered, so the texts are really laid out and
        // drawn before they are inspected.
        QVERIFY(!stage.window.grabWindow().isNull());

        QVERIFY2(showsEscaped(shown.get(), NameDisplay::text(rows()[row].shown(name))),
                 "the row does not show the escaped name as plain text");
        const QStringList raw = unescapedTexts(shown.get());
        QVERIFY2(raw.isEmpty(), qPrintable(raw.join(u'\n')));
        QCOMPARE(shown->height(), plain->height());
        QVERIFY2(test::g_warnings.isEmpty(), qPrintable(test::g_warnings.join(u'\n')));
    }

    // The banner as its window draws it, in every state that names files,
    // with the same name waiting in its tray: the name shows escaped as
    // plain text, and no drawn text holds it raw.
    void bannerStatesShowNamesEscaped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        const QList<QPair<const char *, QString>> names = {
            {"markup", "<b>bold</b> report.pdf"},
            {"direction override", QStringLiteral("invoice\u202Efdp.exe")},
            {"line break", "two\nlines.txt"},
            {"not UTF-8", FileName::decode("caf\xE9 menu.pdf")},
        };
        // 8 states and 4 names give 32 cases. These strings must match the ones bannerState
        // compares against.
        for (const char *kind : {"single", "group", "listening", "group listening", "prompt", "processing", "done", "error"})
            for (const auto &[label, name] : names)
                QTest::addRow("%s: %s", kind, label) << QString::fromLatin1(kind) << name;
    }
    void bannerStatesShowNamesEscaped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        NotificationWindow window;
        BannerUpdate update;
        update.state = bannerState(kind, name);
        update.callbacks.onArrivalSpeak = [] {};
        update.callbacks.onArrivalType = [] {};
        // The finished state also gets a former name, so the hostile text reaches the banner by
        // that route too.
        if (kind == QLatin1String("done"))
            update.renamedFrom = name;
        window.updateBanner(update);
        window.updateQueue({ArrivalQueueRow{QUuid::createUuid(), name, QStringLiteral("pdf"), false, std::nullopt, std::nullopt}},
                           std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QVERIFY(!window.panel()->grabWindow().isNull());

        QQuickItem *root = window.panel()->contentItem();
        // Retried until it holds or times out, as the banner's content need not be in place at the
        // first frame. The raw-text check after it runs once, on the settled tree.
        QTRY_VERIFY2(showsWithin(root, NameDisplay::text(name)), "the banner does not show the escaped name as plain text");
        const QStringList raw = unescapedTexts(root);
        QVERIFY2(raw.isEmpty(), qPrintable(raw.join(u'\n')));
        // The tray's row shows it too.
        const QList<QQuickItem *> rows = test::itemsNamed(window.panel(), QStringLiteral("queueRow"));
        QVERIFY(!rows.isEmpty());
        QVERIFY(showsWithin(rows.first(), NameDisplay::text(name)));
        // The data tag holds a colon, as in "single: markup"; it is replaced by a space before the
        // tag becomes part of the screenshot's label.
        test::saveScreenshot(window.panel(), QStringLiteral("banner names ") + QString::fromLatin1(QTest::currentDataTag()).replace(u':', u' '));
        QVERIFY2(test::g_warnings.isEmpty(), qPrintable(test::g_warnings.join(u'\n')));
    }

    // Quimo's own words that a caller may put a name in (a link's text):
    // drawn as written, never as markup, and fetching nothing.
    void ownWordsAreDrawnPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("image tag") << "<img src=\"http://127.0.0.1:%PORT%/row.png\">";
        QTest::newRow("markup") << "<b>bold</b> <i>Report</i>";
    }
    void ownWordsAreDrawnPlain()
    {
        QFETCH(QString, text);
        text = hostile(text);
        Stage stage({440, 200});
        const Row link{"Quimo.Onboarding", "TextLink", [](const QString &name) { return QVariantMap{{"text", name}}; }};
        const auto shown = make(stage, link, text);
        QVERIFY(shown);
        QVERIFY(stage.shown());
        QVERIFY(!stage.window.grabWindow().isNull());
        // Compared with the text itself, not with NameDisplay::text(), because this link is
        // expected to draw its words unaltered. Whether the image tag was fetched is judged in
        // nothingWasFetched.
        QVERIFY2(showsEscaped(shown.get(), text), "the link does not show its text as plain text");
        QVERIFY2(test::g_warnings.isEmpty(), qPrintable(test::g_warnings.join(u'\n')));
    }

    // A stashed file's action, hovered: its label shows in the one shared
    // tooltip escaped, as plain text, and screen readers get the same form.
    void actionLabelsShowEscaped_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("image tag") << "<img src=\"http://127.0.0.1:%PORT%/row.png\">";
        QTest::newRow("direction override") << QStringLiteral("Extend\u202Etxt.exe");
        QTest::newRow("line break") << "Sort\nnow";
    }
    void actionLabelsShowEscaped()
    {
        QFETCH(QString, label);
        label = hostile(label);
        Stage stage({480, 160});
        QQmlEngine &engine = stage.engine;
        QQuickWindow &window = stage.window;
        const Row action{"Quimo.Stash", "StashActionButton", [](const QString &name) { return QVariantMap{{"label", name}}; }};
        const auto button = make(stage, action, label);
        QVERIFY(button);
        button->setPosition({20, 20});
        QVERIFY(stage.shown());
        // From beside the button onto it: the pointer may still stand where
        // the last row's test left it.
        QTest::mouseMove(&window, QPoint(5, 5));
        // The target is the button's centre in scene coordinates. The earlier move to (5, 5) lies
        // outside the button, which starts at (20, 20), so this one crosses its edge and counts as
        // entering it.
        QTest::mouseMove(&window, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        const QString shown = NameDisplay::text(label);
        // Looked up by object name among the engine's children. The pointer is fetched once and
        // not refreshed by the retry below, so the tooltip must exist by now.
        QObject *tip = engine.findChild<QObject *>(QStringLiteral("plainToolTip"));
        QTRY_VERIFY(tip && tip->property("visible").toBool());
        // The search starts from the window's content item, so it takes in the whole scene and not
        // just the button.
        QTRY_VERIFY2(showsEscaped(window.contentItem(), shown), "the tooltip does not show the escaped label as plain text");
        const QStringList raw = unescapedTexts(window.contentItem());
        QVERIFY2(raw.isEmpty(), qPrintable(raw.join(u'\n')));
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(button.get());
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), shown);
        QVERIFY2(test::g_warnings.isEmpty(), qPrintable(test::g_warnings.join(u'\n')));
    }

    // After every row was drawn: a text that does obey markup fetches its
    // image, and it is the only request the listener ever saw.
    void nothingWasFetched()
    {
        // Without this control, an empty request list would prove little: the listener might be
        // deaf or images might never load. Here rich text must produce a request line beginning
        // "GET /control.png".
        QQmlEngine engine;
        QQuickWindow window;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"http://127.0.0.1:%1/control.png\">' }")
                              .arg(m_listener.serverPort())
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QQuickItem> control(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(control);
        control->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The fetch is asynchronous, so wait for a request to arrive. If a row had fetched its
        // image earlier, the list is already filled and the "/row.png" check that follows fails.
        QTRY_VERIFY(!m_requests.isEmpty());
        QVERIFY2(m_requests.filter(QStringLiteral("/row.png")).isEmpty(), qPrintable(m_requests.join(u'\n')));
        QVERIFY(!m_requests.filter(QStringLiteral("GET /control.png")).isEmpty());
    }
};

// Supplies main() with the application object that the windows need. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestHostileNames)
#include "tst_hostilenames.moc"
