// Outside names on screen: the one formatter every view uses, its component,
// and a check over every view that no text bound to data is drawn as rich
// text.

#include "core/FileName.h"
#include "support/BuildTree.h"
#include "support/QuickItems.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTextLayout>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;

namespace {

const QString kIn = QString(QChar(0x2068));
const QString kOut = QString(QChar(0x2069));

// One element of a view: its type, its `text:` binding, its `textFormat:`
// binding (empty when it declares none), where it starts.
struct TextElement {
    QString type;
    QString text;
    QString format;
    int line = 0;
};

// The properties at the top level of an element's body (nested objects left
// out), so a child's `text:` is not taken for the element's own.
QString topLevel(QStringView body)
{
    QString out;
    int depth = 0;
    for (const QChar c : body) {
        if (c == u'{') {
            ++depth;
            continue;
        }
        if (c == u'}') {
            --depth;
            continue;
        }
        if (depth == 0)
            out.append(c);
    }
    return out;
}

// A property's binding, with the lines that continue it (a binding runs on
// until a line that starts another property or ends the element; comment
// lines are passed over).
QString binding(const QString &properties, const QString &name)
{
    const QRegularExpression property(QStringLiteral("(?:^|[;\\n])\\s*%1\\s*:\\s*([^;\\n]*)").arg(name));
    static const QRegularExpression nextProperty(
        QStringLiteral("^\\s*([\\w.]+\\s*:|[A-Z]\\w*\\s*\\{|(required|readonly|property|signal|function|component)\\b|$)"));
    const QRegularExpressionMatch match = property.match(properties);
    if (!match.hasMatch())
        return QString();
    QString text = match.captured(1).trimmed();
    if (properties.mid(match.capturedEnd(), 1) == u";")
        return text;
    const QStringList rest = properties.mid(match.capturedEnd() + 1).split(u'\n');
    for (const QString &line : rest) {
        if (line.trimmed().startsWith(QLatin1String("//")))
            continue;
        if (nextProperty.match(line).hasMatch())
            break;
        text += u' ' + line.trimmed();
    }
    return text;
}

// Every Text, Label and NameText element of one QML file, and the file's own
// root when that is a Text or Label (then its users set its text).
QList<TextElement> textElements(const QString &qml)
{
    static const QRegularExpression opening(QStringLiteral("(?<![\\w.])(Text|Label|NameText)\\s*\\{"));
    QList<TextElement> found;
    for (auto it = opening.globalMatch(qml); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        qsizetype end = match.capturedEnd();
        for (int depth = 1; depth > 0 && end < qml.size(); ++end) {
            if (qml.at(end) == u'{')
                ++depth;
            else if (qml.at(end) == u'}')
                --depth;
        }
        const QString properties = topLevel(QStringView(qml).sliced(match.capturedEnd(), end - match.capturedEnd() - 1));
        found.append({match.captured(1), binding(properties, QStringLiteral("text")),
                      binding(properties, QStringLiteral("textFormat")),
                      int(QStringView(qml).first(match.capturedStart()).count(u'\n')) + 1});
    }
    return found;
}

// Why one element may show markup from data, or empty when it may not: a
// text that is a fixed string needs nothing; any other is either a
// NameText's name, or declared plain, or declared rich and composed by a
// function that escapes what it puts in (a markup or markdown value).
QString problem(const TextElement &element)
{
    static const QRegularExpression fixed(QStringLiteral("^(qsTr\\()?\\s*\"([^\"\\\\]|\\\\.)*\"\\s*\\)?$"));
    if (element.type == u"NameText")
        return element.text.isEmpty() ? QString() : QStringLiteral("a NameText is given its name, not its text");
    if (element.text.isEmpty() || fixed.match(element.text).hasMatch())
        return QString();
    if (element.format.isEmpty())
        return QStringLiteral("no textFormat: use NameText or declare Text.PlainText");
    if (element.format == u"Text.PlainText")
        return QString();
    static const QRegularExpression composed(QStringLiteral("markup|Markup|markdown"));
    if (composed.match(element.text).hasMatch())
        return QString();
    return QStringLiteral("rich text from data that nothing escapes");
}

QString problemOf(const QByteArray &qml)
{
    const QList<TextElement> elements = textElements(QString::fromUtf8(qml));
    return elements.isEmpty() ? QStringLiteral("no element") : problem(elements.constFirst());
}

} // namespace

class TestNameDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::g_previous = qInstallMessageHandler(test::recordWarnings);
    }
    void init() { test::g_warnings.clear(); }

    void text_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Invoices 2024" << "Invoices 2024";
        QTest::newRow("markup is shown as written") << "<img src=\"http://127.1\">" << "<img src=\"http://127.1\">";
        QTest::newRow("entity") << "Tom &amp; Jerry" << "Tom &amp; Jerry";
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp.exe") << "invoice\\u202Efdp.exe";
        QTest::newRow("every direction control")
            << QStringLiteral("\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C")
            << "\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069\\u200E\\u200F\\u061C";
        QTest::newRow("line feed") << "Report\nfinal" << "Report⏎final";
        QTest::newRow("CR LF is one break") << "Report\r\nfinal" << "Report⏎final";
        QTest::newRow("lone CR and separators") << QStringLiteral("a\rb\u2028c\u2029d\u0085e") << "a⏎b⏎c⏎d⏎e";
        QTest::newRow("tab and escape") << "a\tb\x1b" << "a\\x09b\\x1B";
        QTest::newRow("nul and delete") << QString::fromUtf16(u"a\u0000b\u007F", 4) << "a\\x00b\\x7F";
        QTest::newRow("C1 control") << QStringLiteral("a\u0090b") << "a\\u0090b";
        QTest::newRow("byte not UTF-8") << FileName::decode("caf\xE9.txt") << "caf\\xE9.txt";
        QTest::newRow("lone surrogate that is no byte") << QString(QChar(0xD800)) << "\\uD800";
        QTest::newRow("emoji sequence kept") << QString::fromUtf8("👨‍👩‍👧 Family 🇫🇷") << QString::fromUtf8("👨‍👩‍👧 Family 🇫🇷");
        QTest::newRow("right-to-left letters kept") << QString::fromUtf8("تقرير.pdf") << QString::fromUtf8("تقرير.pdf");
        QTest::newRow("empty") << "" << "";
    }
    void text()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(NameDisplay::text(name), kIn + shown + kOut);
        // An editor keeps what it shows, and shows what it keeps unchanged.
        QCOMPARE(NameDisplay::escaped(name), shown);
        QCOMPARE(NameDisplay::escaped(shown), shown);
    }

    // Running text of paragraphs: controls neutralised as in a name, every
    // kind of line break one line feed, tabs kept, no isolation around it.
    void prose_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("paragraphs kept") << "Done.\n\nMoved 2 files." << "Done.\n\nMoved 2 files.";
        QTest::newRow("override in a file name") << QStringLiteral("Saved photo\u202Egnp.exe here") << "Saved photo\\u202Egnp.exe here";
        QTest::newRow("other breaks become line feeds") << QStringLiteral("a\r\nb\rc\u2028d\u2029e") << "a\nb\nc\nd\ne";
        QTest::newRow("tab kept, escape shown") << "a\tb\x1b" << "a\tb\\x1B";
        QTest::newRow("isolates shown") << QStringLiteral("\u2067x\u2069") << "\\u2067x\\u2069";
    }
    void prose()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(NameDisplay::prose(text), shown);
        QCOMPARE(NameDisplay::prose(shown), shown);
    }

    // Fitted into lines of a width: whole when it fits, else cut in the
    // middle at whole characters, its ends and its isolation kept, and then
    // no more lines than asked for.
    void fitted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << "Reading invoice.pdf" << 2;
        QTest::newRow("long status") << QStringLiteral("Reading ") + QString(60, u'x') + QStringLiteral(" and then the file named report-final.pdf") << 2;
        QTest::newRow("one line") << QString(40, u'w') + QStringLiteral(".pdf") << 1;
        QTest::newRow("override and emoji") << QStringLiteral("\u202E") + QString::fromUtf8("👨‍👩‍👧").repeated(30) + QStringLiteral("end.txt") << 2;
    }
    void fitted()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFont font;
        font.setPixelSize(13);
        const qreal width = 160;
        const QString shown = NameDisplay::fitted(name, font, width, lines);
        QVERIFY(shown.startsWith(kIn) && shown.endsWith(kOut));
        QTextLayout layout(shown, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++count)
            line.setLineWidth(width);
        layout.endLayout();
        QVERIFY2(count <= lines, qPrintable(shown));
        const QString whole = NameDisplay::text(name);
        if (shown == whole)
            return;
        const qsizetype cut = shown.indexOf(QChar(0x2026));
        QVERIFY(cut > 1);
        QVERIFY(whole.startsWith(shown.left(cut)));
        QVERIFY(whole.endsWith(shown.mid(cut + 1)));
        QVERIFY(!shown.at(cut - 1).isHighSurrogate());
        QVERIFY(shown.size() < whole.size());
    }

    // Composed into rich text, a name is its shown form with markup escaped.
    void markup()
    {
        QCOMPARE(NameDisplay::markup(QStringLiteral("<b>a</b> & \u202E")),
                 kIn + QStringLiteral("&lt;b&gt;a&lt;/b&gt; &amp; \\u202E") + kOut);
    }

    // The component as views use it: one line, the escaped form, no image
    // fetched for a name that holds an image tag.
    void component_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << "report.pdf";
        QTest::newRow("image tag") << "<img src=\"http://127.0.0.1:%1/x\">";
        QTest::newRow("heading") << "<h1>Big";
        QTest::newRow("line breaks") << "one\ntwo\nthree";
        QTest::newRow("direction") << QStringLiteral("photo\u202Egnp.exe");
        QTest::newRow("byte not UTF-8") << FileName::decode("caf\xE9");
        QTest::newRow("500 characters") << QString(500, u'w');
    }
    void component()
    {
        QFETCH(QString, name);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        name.replace(QStringLiteral("%1"), QString::number(listener.serverPort()));
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quimo.Design\nItem { width: 300; height: 200\n"
                          "NameText { objectName: 'shown'; width: 300 }\n"
                          "NameText { objectName: 'plain'; width: 300; name: 'x' } }",
                          QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        root->setParentItem(window.contentItem());
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *shown = root->findChild<QQuickItem *>(QStringLiteral("shown"));
        auto *plain = root->findChild<QQuickItem *>(QStringLiteral("plain"));
        shown->setProperty("name", name);
        QCOMPARE(shown->property("text").toString(), NameDisplay::text(name));
        QTRY_VERIFY(window.grabWindow().width() > 0);
        QCOMPARE(shown->height(), plain->height());
        QVERIFY(shown->width() <= 300);
        QVERIFY(!listener.waitForNewConnection(0));
        QVERIFY2(!listener.hasPendingConnections(), "drawing the name fetched from the network");
        QVERIFY2(test::g_warnings.isEmpty(), qPrintable(test::g_warnings.join(u'\n')));
    }

    // What the check over the views counts as a text that could draw markup
    // from data.
    void check_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("fixed string") << QByteArray("Text { text: \"Projects\" }") << false;
        QTest::newRow("translated string") << QByteArray("Text { text: qsTr(\"Projects\") }") << false;
        QTest::newRow("model data") << QByteArray("Text {\n  width: 10\n  text: model.name\n}") << true;
        QTest::newRow("record property") << QByteArray("Label { text: row.filename; elide: Text.ElideRight }") << true;
        QTest::newRow("composed") << QByteArray("Text { text: \"Delete \" + sheet.projectName }") << true;
        QTest::newRow("declaration ends a binding")
            << QByteArray("Text {\n  text: \"fixed\"\n  required property var modelData\n  textFormat: Text.StyledText\n}") << false;
        QTest::newRow("binding over lines")
            << QByteArray("Text {\n  textFormat: Text.StyledText\n  text: \"<b>\"\n    + row.name\n  color: 'red'\n}") << true;
        QTest::newRow("escaped binding over lines")
            << QByteArray("Text {\n  textFormat: Text.StyledText\n  text: \"<b>\"\n    + NameDisplay.markup(row.name)\n}") << false;
        QTest::newRow("declared plain") << QByteArray("Text {\n  text: row.name\n  textFormat: Text.PlainText\n}") << false;
        QTest::newRow("auto text declared") << QByteArray("Text { text: row.name; textFormat: Text.AutoText }") << true;
        QTest::newRow("styled from data") << QByteArray("Text { text: row.name; textFormat: Text.StyledText }") << true;
        QTest::newRow("styled from escaped markup")
            << QByteArray("Text { text: controller.onSaveMarkup; textFormat: Text.StyledText }") << false;
        QTest::newRow("name component") << QByteArray("NameText { name: row.name }") << false;
        QTest::newRow("name component given text") << QByteArray("NameText { text: row.name }") << true;
        QTest::newRow("child text is not its own")
            << QByteArray("Text {\n  textFormat: Text.PlainText\n  Text { text: row.name }\n}") << false;
    }
    void check()
    {
        QFETCH(QByteArray, qml);
        QFETCH(bool, flagged);
        QCOMPARE(!problemOf(qml).isEmpty(), flagged);
    }

    // Every view of the application; and a component whose root is a Text
    // declares its format, since its users only set its text.
    void viewsShowDataAsPlainText()
    {
        const QString root = test::sourceFile("src");
        QVERIFY(QFile::exists(root + QStringLiteral("/ui/design/NameText.qml")));
        static const QRegularExpression rootText(QStringLiteral("^(Text|Label)\\s*\\{"),
                                                 QRegularExpression::MultilineOption);
        QStringList found;
        int files = 0;
        QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            const QString qml = QString::fromUtf8(file.readAll());
            const QString relative = path.mid(root.size() + 1);
            const QList<TextElement> elements = textElements(qml);
            for (const TextElement &element : elements) {
                const QString why = problem(element);
                if (!why.isEmpty())
                    found << QStringLiteral("%1:%2: %3 (text: %4)").arg(relative).arg(element.line).arg(why, element.text);
            }
            const QRegularExpressionMatch own = rootText.match(qml);
            if (own.hasMatch()) {
                const auto first = std::find_if(elements.cbegin(), elements.cend(),
                                                [&](const TextElement &e) { return e.line == int(QStringView(qml).first(own.capturedStart()).count(u'\n')) + 1; });
                if (first != elements.cend() && first->format.isEmpty())
                    found << QStringLiteral("%1: a Text component declares no textFormat").arg(relative);
            }
        }
        QVERIFY(files > 100);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_MAIN(TestNameDisplay)
#include "tst_namedisplay.moc"
