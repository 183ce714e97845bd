// The answer views: the layout rules over decoded presentations, every
// presentation and block kind drawn offscreen with any QML warning failing
// the test, the file actions through the safe revealer, pictures decoded at
// the size they are drawn, and the referenced-files list of a hotkey answer.

#include "core/FileOps.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "platform/Revealer.h"
#include "files/FilesFixture.h"
#include "support/FakeDesktop.h"
#include "ui/design/NameDisplay.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/answer/AnswerLayout.h"
#include "ui/answer/AnswerPicture.h"
#include "ui/answer/FilePreview.h"
#include "ui/answer/PresentationModel.h"
#include "ui/answer/ReferencedFiles.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/dragcopy/FileCopyDrag.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically, so their plugins must be named here; otherwise the
// linker may drop them and the imports in the harnesses below would not resolve.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;
using Kind = AnswerLayout::Kind;

namespace {

// A JSON fixture written as a raw string.
QString J(const char *raw)
{
    // Decoded as UTF-8 so that non-Latin fixture text survives, and returned as a QString so that
    // callers can fill the %1 markers with arg(). Text put inside quotes that way is not escaped:
    // it must hold no double quote or backslash of its own.
    return QString::fromUtf8(raw);
}

// Malformed JSON throws here, before any decoding into a presentation. The bytes are kept in a
// named variable because the two iterators point into them.
json parse(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return json::parse(bytes.constBegin(), bytes.constEnd());
}

// A fixture that is valid JSON but no presentation is a mistake in the test itself, so it ends the
// whole run and prints the text instead of failing a single row.
Presentation presentation(const QString &text)
{
    auto p = Presentation::fromJson(parse(text));
    if (!p)
        qFatal("fixture does not decode: %s", qPrintable(text));
    return *p;
}

// Creates the parent folders first and replaces a file that is already there. The path comes back
// so the call can be used inside an expression.
QString write(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    f.close();
    // The owner's execute bit is added to the permissions the file already has, which is what
    // turns run.sh into a script the desktop could run.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

// A grey baseline JPEG of any size, a few bytes per 8 × 8 block: one
// Huffman code for "no change" and one for "end of block", so every block is
// two zero bits.
QByteArray greyJpeg(int width, int height)
{
    // Both sizes go into 16-bit fields, so they must stay within 65535: a width of 65536 would be
    // written as 0. The helpers mask each byte and write the high one first, as JPEG expects.
    QByteArray out;
    auto u8 = [&](int v) { out.append(char(v & 0xff)); };
    auto u16 = [&](int v) { u8(v >> 8); u8(v); };
    u16(0xFFD8);
    // A segment's length counts its own two bytes: 67 is 2 for the length, 1 for the table number
    // and 64 for the entries. The entries are all 1, as there is nothing to scale.
    u16(0xFFDB); u16(67); u8(0);
    for (int i = 0; i < 64; ++i)
        u8(1);
    // Height comes before width in this segment, the reverse of this function's parameters.
    // Swapping them would go unnoticed with the square pictures but would turn the 64 × 48 one on
    // its side.
    u16(0xFFC0); u16(11); u8(8); u16(height); u16(width); u8(1); u8(1); u8(0x11); u8(0);
    // Two tables are written, 0x00 for the first coefficient of a block and 0x10 for the rest.
    // Each has one code, one bit long, for the symbol 0; the other fifteen code lengths have a
    // count of zero.
    for (int table : {0x00, 0x10}) {
        u16(0xFFC4); u16(2 + 1 + 16 + 1); u8(table);
        u8(1);
        for (int i = 1; i < 16; ++i)
            u8(0);
        u8(0);
    }
    u16(0xFFDA); u16(8); u8(1); u8(1); u8(0x00); u8(0); u8(63); u8(0);
    // Partial blocks are rounded up and so is the last byte. A 64 × 48 picture has 8 × 6 = 48
    // blocks, 96 bits, 12 bytes; a 20000 × 20000 one has 6,250,000 blocks in 1,562,500 bytes. Zero
    // bytes need none of the escaping that 0xFF bytes need in JPEG data.
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    out.append(QByteArray((blocks * 2 + 7) / 8, '\0'));
    u16(0xFFD9);
    return out;
}

// The checksum that PNG puts after each chunk, worked out bit by bit without a table. Empty input
// gives 0, since the starting value is all ones and the result is inverted.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise be widened
        // with ones and spoil the upper 24 bits.
        crc ^= quint8(c);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in just when the bit shifted out was set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The start of a PNG that says it is `width` × `height`: enough for a reader
// to learn its size.
QByteArray pngHeader(int width, int height)
{
    // The chunk's type and data are gathered in one array because the checksum covers both, while
    // the length in front of them is left out of it.
    QByteArray chunk("IHDR");
    auto u32 = [](QByteArray &b, quint32 v) {
        for (int shift : {24, 16, 8, 0})
            b.append(char((v >> shift) & 0xff));
    };
    u32(chunk, quint32(width));
    u32(chunk, quint32(height));
    // The explicit count of 5 is needed: the bytes contain zeros, and without it the text would
    // end at the first one. With the two sizes of four bytes each, the data comes to the 13
    // written below.
    chunk.append("\x08\x02\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    u32(out, 13);
    out.append(chunk);
    u32(out, crc32(chunk));
    // Both closing chunks are empty, so their length is 0 and their checksum covers the four
    // letters of the type alone. There are no pixels to decode, which suffices for a test that
    // expects a refusal by size.
    for (const char *type : {"IDAT", "IEND"}) {
        u32(out, 0);
        out.append(type);
        u32(out, crc32(type));
    }
    return out;
}

// The fake desktop for the life of a test.
struct InstalledDesktop : test::FakeDesktop {
    // The backend is set for the whole process, so the destructor has to take it back. Tests
    // declare this before their scene: the scene is then destroyed first, while the fake desktop
    // is still in place.
    InstalledDesktop() { Revealer::setBackendForTesting(backend()); }
    ~InstalledDesktop() { Revealer::setBackendForTesting(std::nullopt); }
};

// The %1 is the window's width, filled in by Scene. The view sits 16 pixels in from the left, top
// and right, so the default 420 gives it 388, and the strip around it is where tests park the
// pointer when it must rest on nothing.
const char kHarness[] = R"(
import QtQuick
import Quimo.Design
import Quimo.Answer

Window {
    id: root
    required property PresentationModel presentation
    width: %1
    height: 900
    color: "#1c1c22"
    visible: true
    PresentationView {
        objectName: "view"
        x: 16
        y: 16
        width: root.width - 32
        model: root.presentation
    }
}
)";

// Has no marker to fill, so it is loaded as it stands. The model is a required property and has to
// be passed when the object is created.
const char kReferencedHarness[] = R"(
import QtQuick
import Quimo.Answer
Window {
    id: root
    required property ReferencedFilesModel files
    width: 420; height: 400; color: "#1c1c22"; visible: true
    ReferencedFilesSection { objectName: "section"; x: 12; width: 396; model: root.files }
}
)";

// One presentation in a window of its own.
struct Scene {
    // The order of these members is the order of their lives: root is declared after the engine
    // and the model, so the QML objects are destroyed before the two things they use.
    QQmlEngine engine;
    PresentationModel model;
    std::unique_ptr<QObject> root;
    // Borrowed from root, not owned. It stays null when the harness could not be made.
    QQuickWindow *window = nullptr;

    // On failure this leaves window null and prints the reason; a constructor cannot fail a test
    // by itself. Callers therefore check ready() before anything else, as view() and click() use
    // root and window without looking.
    Scene(const Presentation &p, PresentationContext context, int width = 420)
    {
        installDesignSystem(engine);
        installAnswerViews(engine);
        // The model is filled before the window exists, so the view's first bindings already see
        // the presentation and the context.
        model.setPresentation(p, context);
        QQmlComponent component(&engine);
        component.setData(QString::fromLatin1(kHarness).arg(width).toUtf8(), QUrl(QStringLiteral("qrc:/answer.qml")));
        if (!component.isReady()) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        root.reset(component.createWithInitialProperties({{QStringLiteral("presentation"), QVariant::fromValue(&model)}}));
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        window = qobject_cast<QQuickWindow *>(root.get());
    }
    // The null test comes first, so a harness that failed to load gives false without waiting for
    // a window.
    bool ready() const { return window && QTest::qWaitForWindowExposed(window); }
    QQuickItem *view() const { return root->findChild<QQuickItem *>(QStringLiteral("view")); }
    QList<QQuickItem *> all(const QString &name) const { return itemsNamed(window, name); }
    // Reads the QML property, not pixels, so it returns the text an item was given. An item
    // without a "text" property adds an empty string.
    QStringList texts(const QString &name) const
    {
        QStringList out;
        for (QQuickItem *item : all(name))
            out.append(item->property("text").toString());
        return out;
    }
    // Without a point the click lands in the middle of the item. The point (0, 0) counts as none
    // given, so the exact top left corner cannot be asked for.
    void click(QQuickItem *item, QPointF at = {}) const
    {
        const QPointF local = at.isNull() ? QPointF(item->width() / 2, item->height() / 2) : at;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
    }
    // Does nothing unless the variable is set. The folder it names must already exist, because
    // saving a picture does not create one.
    void shoot(const QString &name) const
    {
        if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QTest::qWait(50);
            window->grabWindow().save(dir + QStringLiteral("/answer-") + name + QStringLiteral(".png"));
        }
    }
};

// The files a press on the middle of `item` and a move away hands the
// desktop (empty when no drag began).
QStringList dragOut(QQmlEngine &engine, QQuickWindow *window, QQuickItem *item)
{
    QStringList out;
    // Singletons belong to an engine, so this must be the engine the window was made with; another
    // engine would hand back a different object and the hook below would never be called.
    auto *drag = engine.singletonInstance<FileCopyDrag *>(qmlTypeId("Quimo.DragCopy", 1, 0, "FileCopyDrag"));
    if (!drag) {
        qWarning() << "no drag singleton";
        return out;
    }
    // Takes the place of the real drag, so no desktop is involved and the test can read the
    // addresses. The hook owns the data it is given and must delete it.
    drag->runDrag = [&out](QMimeData *mime) {
        for (const QUrl &url : mime->urls())
            out << url.toLocalFile();
        delete mime;
    };
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // The moves grow step by step from (6, 2) to (48, 16). A single jump would look less like a
    // hand, and the first step alone is shorter than Qt's usual drag distance of ten pixels.
    QTest::mousePress(window, Qt::LeftButton, {}, centre);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(window, centre + QPoint(step * 6, step * 2));
    QTest::mouseRelease(window, Qt::LeftButton, {}, centre + QPoint(48, 16));
    // The drag runs from the turn after the move that began it.
    if (!QTest::qWaitFor([drag] { return !drag->active(); }))
        qWarning() << "the drag never ended";
    // The hook refers to a local list, so it must be gone before this function returns; a later
    // drag would otherwise write to a list that no longer exists.
    drag->runDrag = nullptr;
    return out;
}

// The referenced-files section of `model` in a window of its own (null, with
// the reason as a warning, when it cannot be made).
std::unique_ptr<QObject> showReferenced(QQmlEngine &engine, ReferencedFilesModel &model)
{
    // Only the created window outlives this function; the component is local. The engine and the
    // model belong to the caller and have to be declared before the returned pointer, so that they
    // are destroyed after it.
    QQmlComponent component(&engine);
    component.setData(kReferencedHarness, QUrl(QStringLiteral("qrc:/referenced.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"files", QVariant::fromValue(&model)}}));
    if (!root || !QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(root.get()))) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    return root;
}

// Built with the JSON library, so quotes and control characters in a label are escaped and the
// result can be put into a larger fixture as it is.
QString fileJson(const QString &path, const QString &label = {})
{
    json f{{"path", path.toStdString()}};
    // Null and empty differ: a null label leaves the key out, while an empty one writes
    // "label":"", which the views treat as a label that was given.
    if (!label.isNull())
        f["label"] = label.toStdString();
    return QString::fromStdString(f.dump());
}

// A fixture answer of every presentation and block kind: empty, very long,
// right-to-left and hostile texts, missing files and a 20,000 × 20,000 picture.
void addPresentationRows(const QString &docs, const QString &outside)
{
    // Shadows the class's method of the same name, which this free function cannot reach; docs is
    // passed in for that reason.
    auto H = [&docs](const QString &rel) { return docs + QLatin1Char('/') + rel; };
    // Each row gives a fixture, the place it is drawn in, and one kind of part with the number
    // expected. An empty list of names means the names are not compared, not that none may appear.
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QString>("part");  // objectName of the parts counted
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names"); // visible "name" texts, in order

    // Longer than the 600 characters at which long texts are cut, so the rows that use it also
    // draw the cut form.
    const QString longText = QString(700, QLatin1Char('w'));
    // Markup, a character entity and a right-to-left override, which must appear as plain text. It
    // uses single quotes because one row below puts it straight into a JSON string, where a double
    // quote would end the string early.
    const QString hostile = QStringLiteral("<b>bold</b><img src='file:///etc/passwd'> &amp; \u202Eevil");
    QString many;
    // These forty files are never written: rows are drawn from what the answer says, whether or
    // not the file is there.
    for (int i = 0; i < 40; ++i)
        many += (i ? "," : "") + fileJson(H(QStringLiteral("f%1.txt").arg(i)));

    QTest::newRow("file hero") << J(R"({"mode":"files","files":[%1]})").arg(fileJson(H("notes.txt"))) << true
                               << "fileHero" << 1 << QStringList{"notes.txt"};
    QTest::newRow("missing file hero") << J(R"({"mode":"files","files":[%1]})").arg(fileJson(H("gone.pdf"))) << false
                                       << "fileHero" << 1 << QStringList{"gone.pdf"};
    QTest::newRow("folder hero") << J(R"({"mode":"folders","folders":[%1]})").arg(fileJson(H("Projects"))) << false
                                 << "folderHero" << 1 << QStringList{"Projects"};
    // The JSON names the file before the folder, yet the folder is expected first, since the mode
    // is "folders". The label stands in for the script's name, and the count of 1 is right because
    // the folder's row has another object name.
    QTest::newRow("rows") << J(R"({"mode":"folders","files":[%1],"folders":[%2]})")
                                 .arg(fileJson(H("run.sh"), "holiday.jpg"), fileJson(H("Projects")))
                          << true << "fileRow" << 1 << QStringList{"Projects", "holiday.jpg"};
    QTest::newRow("forty rows") << J(R"({"mode":"files","files":[%1]})").arg(many) << true << "fileRow" << 40
                                << QStringList();
    QTest::newRow("hostile and right-to-left labels")
        << J(R"({"mode":"files","files":[%1,%2]})")
               .arg(fileJson(H("report.pdf"), hostile), fileJson(outside + "/secret.txt", QStringLiteral("تقرير سري")))
        << true << "fileRow" << 2
        << QStringList{hostile, QStringLiteral("تقرير سري")};
    // The first group shows three of its five items. The second has neither label nor items and is
    // still counted, which makes two groups but three names.
    QTest::newRow("groups") << J(R"({"mode":"files","summary":"Two groups","groups":[
            {"label":"invoices","emphasis":true,"items":[%1,%2,%3,%4,%5],"more_count":10},
            {"label":"","items":[]}]})")
                                   .arg(fileJson(H("a.txt")), fileJson(H("b.txt")), fileJson(H("c.txt")), fileJson(H("d.txt")),
                                        fileJson(H("e.txt")))
                            << true << "group" << 2 << QStringList{"a.txt", "b.txt", "c.txt"};
    // Ten breakdown rows go in and five are drawn, as the chat folds the rest. One row has no
    // label, and the total equals the hero once spaces, the dollar sign and the comma are ignored.
    // The one name expected is the source's label.
    QTest::newRow("answer in chat") << J(R"({"mode":"answer","answer":{"context":"Spent in March","hero":"$1,284.50",
            "subtext":"across 12 receipts","body":"%1","source":{"path":"%2","label":"receipts.csv"},
            "breakdown":[{"label":"Food","value":"$400"},{"value":"$1"},{"label":"Rent","value":"$800","emphasis":true},
              {"label":"d","value":"1"},{"label":"e","value":"1"},{"label":"f","value":"1"},{"label":"g","value":"1"},
              {"label":"h","value":"1"},{"label":"i","value":"1"},{"label":"j","value":"1"}],
            "total":{"label":"Total","value":" 1284.50 "}}})")
                                           .arg(longText, H("run.sh"))
                                    << true << "breakdownRow" << 5 << QStringList{"receipts.csv"};
    // The same kind of card in the banner, where three rows of the four are drawn and nothing is
    // named, so only the count is compared.
    QTest::newRow("answer in banner") << J(R"({"mode":"answer","answer":{"hero":"%1","mono":true,
            "breakdown":[{"label":"a","value":"1"},{"label":"b","value":"2"},{"label":"c","value":"3"},{"label":"d","value":"4"}],
            "total":{"value":"10"}}})")
                                             .arg(longText)
                                      << false << "breakdownRow" << 3 << QStringList();
    // Ten blocks go in and eight must be drawn. Several lack a value, items or a text, and the
    // last two have the types "KeyValue", with capitals, and "chart". The picture is the 20000 ×
    // 20000 one, so the card also has to cope with that.
    QTest::newRow("one hero card") << J(R"({"mode":"cards","cards":[{"title":"Flight","subtitle":"","image":"%1",
            "blocks":[{"type":"keyvalue","label":"gate","value":"B12"},{"type":"keyvalue","label":""},
              {"type":"text","text":"%2"},{"type":"list","heading":"bring","ordered":true,"items":["passport","ticket","charger"]},
              {"type":"list","items":["x","y"]},{"type":"list","heading":"nothing"},{"type":"badge","text":"On time"},
              {"type":"badge"},{"type":"KeyValue","label":"hidden","value":"no"},{"type":"chart"}],
            "source":{"path":"%3"}}]})")
                                          .arg(H("huge.jpg"), longText, H("report.pdf"))
                                   << true << "block" << 8 << QStringList();
    // Three pictures from three kinds of place: a path starting with a tilde, a web address, and a
    // file outside the approved folder. The cards must still be drawn without a warning. The
    // markers are filled by number, not by position, so %4 may come before %1.
    QTest::newRow("three cards") << J(R"({"mode":"cards","cards":[{"title":"A","blocks":[],"image":"~/Docs/small.jpg"},
            {"blocks":[],"image":"%4","source":{"path":"%1","label":""}},
            {"title":"C","image":"%2","blocks":[{"type":"badge","text":"%3"}]}]})")
                                        .arg(H("report.pdf"), outside + "/photo.jpg", hostile, QStringLiteral("https://example.com/x.jpg"))
                                 << false << "cardView" << 3 << QStringList();
}

} // namespace

// Qt Test runs initTestCase once, then init, the test and cleanup for each data row, and
// cleanupTestCase at the end. The folder tree is shared by all of them: a file that one test adds,
// such as link.txt, is still there for the next, so tests must not change the files that
// initTestCase writes.
class TestAnswerViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    QString docs;    // approved
    QString outside; // not approved

    QString H(const QString &rel) const { return docs + QLatin1Char('/') + rel; }

    // Writes a setting shared by the whole process. A test that turns it off has to turn it on
    // again, or the previews of later tests would stay empty.
    void setContentReading(bool on) { UserDefaults::standard().setValue(AccessSettings::kContentAccess, on); }

private slots:
    void initTestCase()
    {
        // The handler that was there before is kept, so cleanupTestCase can put it back.
        g_previous = qInstallMessageHandler(recordWarnings);
        home = std::make_unique<test::TempHome>();
        docs = home->home() + QStringLiteral("/Docs");
        outside = home->home() + QStringLiteral("/Private");
        QDir().mkpath(docs);
        QDir().mkpath(outside);
        // Docs alone is approved. Private is its neighbour in the same home, so a path there is an
        // ordinary readable file that differs only in not being approved.
        test::approve({docs});
        setContentReading(true);

        // No more than the first line of a PDF: it has the right name for rows and drags but no
        // page to draw. The document with a real page is letter.pdf, below.
        write(H("report.pdf"), "%PDF-1.4\n");
        // Ten lines, more than a preview shows, so the heroes test can see where the preview
        // stops.
        QByteArray lines;
        for (int i = 1; i <= 10; ++i)
            lines += "line " + QByteArray::number(i) + "\n";
        write(H("notes.txt"), lines);
        // Between "Pay bill" and "txt.exe" stands a right-to-left override in UTF-8, and after it
        // an escape sequence as a terminal would read it. The heroes test expects both to be
        // spelled out. The literals carry bytes, not characters, because the file is written as
        // bytes.
        write(H("bill.txt"), "Pay bill\xE2\x80\xAEtxt.exe\x1B[2J\nby Friday\n");
        write(H("run.sh"), "#!/bin/sh\necho hi\n", true);
        // About one and a half megabytes on disk but 400 million pixels once decoded, so it can
        // only be shown if the decoder scales while it reads.
        write(H("huge.jpg"), greyJpeg(20000, 20000));
        write(H("small.jpg"), greyJpeg(64, 48));
        {
            // The inner block ends the document: the painter is destroyed first, then the writer,
            // and the file is complete before any test opens it.
            QPdfWriter pdf(H("letter.pdf"));
            QPainter painter(&pdf);
            painter.drawText(QPointF(100, 200), QStringLiteral("Dear reader"));
        }
        write(H("Projects/a.txt"), "a");
        write(H("Projects/b.txt"), "b");
        // The hidden file counts too: the folder hero is expected to say "3 items" for this
        // folder.
        write(H("Projects/.hidden"), "h");
        QDir().mkpath(H("Empty"));
        write(outside + QStringLiteral("/secret.txt"), "secret\n");
        write(outside + QStringLiteral("/photo.jpg"), greyJpeg(64, 48));
    }
    // Warnings from an earlier row, or from the setup, must not be charged to the next one.
    void init() { g_warnings.clear(); }
    // Runs after each data row, so a QML warning fails the row that caused it even when its own
    // checks passed. A test that expects a warning would need to clear the list itself.
    void cleanup() { QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n'))); }
    void cleanupTestCase()
    {
        // The handler goes back before the home is removed, so a message printed during the
        // removal takes the normal way.
        qInstallMessageHandler(g_previous);
        home.reset();
    }

    // Which rendering a presentation picks, by mode, lists and context.
    void plan_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("chat");
        // Held as an int because the enum is not registered with Qt's type system; plan() turns it
        // back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("order"); // paths of the rows, in order

        const QString oneFile = R"("files":[{"path":"/d/a.txt"}])";
        const QString oneFolder = R"("folders":[{"path":"/d/F"}])";
        const QString groups = R"("groups":[{"label":"g","items":[{"path":"/d/g.txt"}]}])";
        auto p = [](const QString &body) { return QStringLiteral("{") + body + QStringLiteral("}"); };

        // Modes are matched exactly: a capital letter or a leading space makes the mode unknown,
        // and an unknown mode draws nothing even with a file to show.
        QTest::newRow("capitalised mode") << p(R"("mode":"Files",)" + oneFile) << false << int(Kind::nothing) << QStringList();
        QTest::newRow("spaced mode") << p(R"("mode":" files",)" + oneFile) << false << int(Kind::nothing) << QStringList();
        QTest::newRow("unknown mode") << p(R"("mode":"table",)" + oneFile) << true << int(Kind::nothing) << QStringList();
        QTest::newRow("one file") << p(R"("mode":"files",)" + oneFile) << false << int(Kind::fileHero) << QStringList{"/d/a.txt"};
        // With a single entry the hero follows what the entry is, not what the mode says: a lone
        // folder under "files" is a folder hero, and a lone file under "folders" a file hero.
        QTest::newRow("one folder in files") << p(R"("mode":"files",)" + oneFolder) << false << int(Kind::folderHero) << QStringList{"/d/F"};
        QTest::newRow("one file in folders") << p(R"("mode":"folders",)" + oneFile) << false << int(Kind::fileHero) << QStringList{"/d/a.txt"};
        // With several entries the mode decides which list leads. The JSON is the same in this row
        // and the next apart from the mode, and the order turns round.
        QTest::newRow("folders first") << p(R"("mode":"folders",)" + oneFile + "," + oneFolder) << false << int(Kind::rows)
                                       << QStringList{"/d/F", "/d/a.txt"};
        QTest::newRow("files first") << p(R"("mode":"files",)" + oneFile + "," + oneFolder) << false << int(Kind::rows)
                                     << QStringList{"/d/a.txt", "/d/F"};
        QTest::newRow("no entries") << p(R"("mode":"files","files":[])") << true << int(Kind::nothing) << QStringList();
        // In the chat the groups win and the plain list is not used, so no entries are expected.
        // In the banner, in the next row, the groups are passed over and the file is the hero.
        QTest::newRow("groups in chat") << p(R"("mode":"files",)" + oneFile + "," + groups) << true << int(Kind::groups) << QStringList();
        QTest::newRow("groups in banner") << p(R"("mode":"files",)" + oneFile + "," + groups) << false << int(Kind::fileHero)
                                          << QStringList{"/d/a.txt"};
        QTest::newRow("only groups in banner") << p(R"("mode":"files",)" + groups) << false << int(Kind::nothing) << QStringList();
        // An empty list of groups counts as no groups, so it does not hide the file.
        QTest::newRow("empty groups in chat") << p(R"("mode":"files","groups":[],)" + oneFile) << true << int(Kind::fileHero)
                                              << QStringList{"/d/a.txt"};
        QTest::newRow("answer beats files") << p(R"("mode":"answer","answer":{"hero":"42"},)" + oneFile) << true << int(Kind::answer)
                                            << QStringList();
        // The raw string leaves the \n for the JSON parser, so the hero is two spaces and a line
        // break. A hero of blanks alone is no answer.
        QTest::newRow("blank answer") << p(R"("mode":"answer","answer":{"hero":"  \n"})") << true << int(Kind::nothing) << QStringList();
        QTest::newRow("no cards") << p(R"("mode":"cards","cards":[])") << true << int(Kind::nothing) << QStringList();
        // A card without blocks still makes a cards answer; the row above, with no card at all,
        // makes nothing.
        QTest::newRow("cards") << p(R"("mode":"cards","cards":[{"blocks":[]}])") << false << int(Kind::cards) << QStringList();
    }
    void plan()
    {
        QFETCH(QString, json);
        QFETCH(bool, chat);
        QFETCH(int, kind);
        QFETCH(QStringList, order);
        PresentationModel model;
        // No window is needed: the choice is made in the model, and the views only follow its kind
        // and entries.
        model.setPresentation(presentation(json), chat ? PresentationContext::chat : PresentationContext::banner);
        QCOMPARE(model.kind(), AnswerLayout::kindName(Kind(kind)));
        QStringList paths;
        for (const QVariant &e : model.entries())
            paths.append(e.toMap().value(QStringLiteral("path")).toString());
        QCOMPARE(paths, order);
    }

    // The answer card's hero bands and long-text cut, counted in characters
    // as the user sees them.
    void answerTexts()
    {
        // Each limit is tested on both sides: up to 12 characters is band 0, 13 to 25 band 1, 26
        // to 45 band 2, and 46 or more band 3.
        QCOMPARE(AnswerLayout::heroBand(QString(12, 'x')), 0);
        QCOMPARE(AnswerLayout::heroBand(QString(13, 'x')), 1);
        QCOMPARE(AnswerLayout::heroBand(QString(25, 'x')), 1);
        QCOMPARE(AnswerLayout::heroBand(QString(26, 'x')), 2);
        QCOMPARE(AnswerLayout::heroBand(QString(45, 'x')), 2);
        QCOMPARE(AnswerLayout::heroBand(QString(46, 'x')), 3);
        // Twelve flags are 24 code points but twelve characters.
        QString flags;
        // Each flag takes four units in a QString, 48 in all. Counting units would give band 3 and
        // counting code points band 1; counting what the reader sees gives 0.
        for (int i = 0; i < 12; ++i)
            flags += QStringLiteral("🇫🇷");
        QCOMPARE(AnswerLayout::heroBand(flags), 0);

        QCOMPARE(AnswerLayout::cutLongText(QString(600, 'a')).cut, false);
        // One character over the limit is enough: the first 600 are kept and an ellipsis follows,
        // which makes the result 601 long.
        const auto cut601 = AnswerLayout::cutLongText(QString(601, 'a'));
        QVERIFY(cut601.cut);
        QCOMPARE(cut601.text, QString(600, 'a') + QChar(0x2026));
        // 589 letters, a space and 110 more make 700. A cut at 600 would fall inside the second
        // word, so the text goes back to the space, and that space is dropped before the ellipsis.
        QString spaced = QString(589, 'a') + QLatin1Char(' ') + QString(110, 'b');
        QCOMPARE(AnswerLayout::cutLongText(spaced).text, QString(589, 'a') + QChar(0x2026));

        // Spaces around the number, the dollar sign and the thousands comma are ignored. What is
        // left is compared as text, so "1284.50" and "1284.5" differ, and without a hero nothing
        // can be repeated.
        QVERIFY(AnswerLayout::totalRepeatsHero(QStringLiteral(" 1284.50 "), QStringLiteral("$1,284.50")));
        QVERIFY(AnswerLayout::totalRepeatsHero(QStringLiteral("$1,284"), QStringLiteral("1284")));
        QVERIFY(!AnswerLayout::totalRepeatsHero(QStringLiteral("1284.50"), QStringLiteral("1284.5")));
        QVERIFY(!AnswerLayout::totalRepeatsHero(QStringLiteral("12"), std::nullopt));
    }

    void breakdownCounts_data()
    {
        // Visible and hidden add up to 8 for ten rows, not 10: rows past the eighth are not
        // offered at all. Expansion changes the split from 5 and 3 to 8 and 0 in the chat and has
        // no effect in the banner.
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("hidden");
        QTest::newRow("chat folded") << 10 << true << false << 5 << 3;
        QTest::newRow("chat open") << 10 << true << true << 8 << 0;
        QTest::newRow("banner") << 10 << false << false << 3 << 5;
        QTest::newRow("banner ignores expansion") << 10 << false << true << 3 << 5;
        QTest::newRow("few rows") << 2 << true << false << 2 << 0;
    }
    void breakdownCounts()
    {
        QFETCH(int, rows);
        QFETCH(bool, chat);
        QFETCH(bool, expanded);
        QFETCH(int, visible);
        QFETCH(int, hidden);
        // The function is asked directly; expandControls and renderedDetails check that the drawn
        // rows agree with it.
        const auto counts = AnswerLayout::breakdownCounts(rows, chat ? PresentationContext::chat : PresentationContext::banner, expanded);
        QCOMPARE(counts.visible, visible);
        QCOMPARE(counts.hidden, hidden);
    }

    void groupCounts_data()
    {
        // Two sorts of leftover are told apart: items in the answer that are folded away, and
        // files the answer only gives a number for.
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("moreCount");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("moreText");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("two") << 2 << 0 << false << 2 << QString() << QString();
        // Three of five are shown. The visible text adds the 2 folded ones to the 10 merely
        // counted, "+ 12 more", while the accessible text promises just the 2 that a click can
        // bring up.
        QTest::newRow("five and ten more") << 5 << 10 << false << 3 << "+ 12 more" << "Show 2 more files in G";
        QTest::newRow("five and ten more, open") << 5 << 10 << true << 5 << "+ 10 more in folder" << QString();
        // Groups stop at eight items: 3 are shown and 5 are offered, and the last four of the
        // twelve are not mentioned. Once open, eight are shown and no text remains.
        QTest::newRow("twelve") << 12 << 0 << false << 3 << "+ 5 more" << "Show 5 more files in G";
        QTest::newRow("twelve, open") << 12 << 0 << true << 8 << QString() << QString();
        QTest::newRow("none and more") << 0 << 4 << false << 0 << "+ 4 more in folder" << QString();
        // A negative number is treated as nothing more, so it neither shows a text nor lowers the
        // count.
        QTest::newRow("negative more") << 1 << -3 << false << 1 << QString() << QString();
    }
    void groupCounts()
    {
        QFETCH(int, items);
        QFETCH(int, moreCount);
        QFETCH(bool, expanded);
        QFETCH(int, visible);
        QFETCH(QString, moreText);
        QFETCH(QString, accessible);
        PresentationGroup group;
        group.label = QStringLiteral("G");
        // The items have no label, which std::nullopt says; these paths need not exist, as only
        // numbers are checked.
        for (int i = 0; i < items; ++i)
            group.items.append({QStringLiteral("/d/%1.txt").arg(i), std::nullopt});
        // A zero in the table leaves the optional unset, as when the answer has no such key. An
        // explicit zero is therefore not covered here.
        if (moreCount)
            group.moreCount = moreCount;
        const auto counts = AnswerLayout::groupCounts(group, expanded);
        QCOMPARE(counts.visible, visible);
        QCOMPARE(counts.moreText, moreText);
        QCOMPARE(counts.moreAccessible, accessible);
    }

    // Names read from the path; a label never hides the real name, and a
    // name cannot pose as another with direction or control characters.
    void names()
    {
        // A file directly in the root has "/" as its parent, not an empty text.
        QCOMPARE(AnswerLayout::parentPath(QStringLiteral("/report.pdf")), QStringLiteral("/"));
        QCOMPARE(AnswerLayout::parentPath(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b"));
        // The extension keeps its capitals, and a name that merely begins with a dot has none.
        QCOMPARE(AnswerLayout::extension(QStringLiteral("/a/Report.PDF")), QStringLiteral("PDF"));
        QCOMPARE(AnswerLayout::extension(QStringLiteral("/a/.bashrc")), QString());
        // Drawn as it is, the override would turn the end round and the script would read as
        // "invoicehs.pdf". The mark is replaced by a visible character, so the .sh stays where it
        // is.
        const QString spoof = QStringLiteral("invoice\u202Efdp.sh");
        QCOMPARE(AnswerLayout::visibleName(spoof), QStringLiteral("invoice\uFFFDfdp.sh"));
        // Letters of a right-to-left script are not control characters and must come through
        // unchanged.
        QCOMPARE(AnswerLayout::visibleName(QStringLiteral("تقرير.pdf")), QStringLiteral("تقرير.pdf"));

        // The label becomes the name shown, while the real name travels with it so that a row can
        // show both.
        const QVariantMap labelled = AnswerLayout::entry(QStringLiteral("/d/run.sh"), QStringLiteral("holiday.jpg"), false);
        QCOMPARE(labelled.value("name").toString(), QStringLiteral("holiday.jpg"));
        QCOMPARE(labelled.value("realName").toString(), QStringLiteral("run.sh"));
        QVERIFY(labelled.value("labelled").toBool());
        // A label equal to the file's own name adds nothing, so the entry does not count as
        // labelled.
        const QVariantMap same = AnswerLayout::entry(QStringLiteral("/d/run.sh"), QStringLiteral("run.sh"), false);
        QVERIFY(!same.value("labelled").toBool());
        // QString("") is empty but not null, so it is a label that was given: the shown name is
        // empty and the entry is labelled, which makes the view show the real name elsewhere.
        const QVariantMap empty = AnswerLayout::entry(QStringLiteral("/d/run.sh"), QString(""), false);
        QCOMPARE(empty.value("name").toString(), QString());
        QVERIFY(empty.value("labelled").toBool());
    }

    // Every presentation kind drawn offscreen, in both places: no QML
    // warning, and the rows and texts the presentation asks for.
    void drawsEveryKind_data() { addPresentationRows(docs, outside); }
    // The rows come from addPresentationRows, which is given the folders because the data function
    // runs after initTestCase has made them.
    void drawsEveryKind()
    {
        QFETCH(QString, json);
        QFETCH(bool, chat);
        QFETCH(QString, part);
        QFETCH(int, count);
        QFETCH(QStringList, names);
        Scene scene(presentation(json), chat ? PresentationContext::chat : PresentationContext::banner);
        QVERIFY(scene.ready());
        // Retried because the parts may take some turns of the event loop to appear after the
        // window does.
        QTRY_COMPARE(scene.all(part).size(), count);
        // The views pass each name through NameDisplay before drawing, so the expected names take
        // the same way; comparing the raw ones would fail for the override in the hostile label.
        for (QString &name : names)
            name = NameDisplay::text(name);
        if (!names.isEmpty())
            QCOMPARE(scene.texts(QStringLiteral("name")), names);
        QVERIFY(scene.view()->height() > 0);
        // A fixed wait, since there is no single event to wait for: work still running gets time
        // to finish, and a late warning is then caught by cleanup of this row.
        QTest::qWait(100); // previews and pictures settle
        scene.shoot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // The details each kind must get right once drawn.
    void renderedDetails()
    {
        {   // A labelled row names the real file; the hero card's blocks and markers.
            // Two rows, one with a label and one in the root. The first detail must begin with the
            // script's real name, because "holiday.jpg" is all the name line shows; the second has
            // just its folder, "/".
            Scene scene(presentation(J(R"({"mode":"files","files":[%1,%2]})")
                                         .arg(fileJson(H("run.sh"), "holiday.jpg"), fileJson("/report.pdf"))),
                        PresentationContext::chat);
            QVERIFY(scene.ready());
            const QStringList details = scene.texts(QStringLiteral("detail"));
            QCOMPARE(details.size(), 2);
            QVERIFY2(details.at(0).startsWith(QStringLiteral("run.sh")), qPrintable(details.at(0)));
            QCOMPARE(details.at(1), QStringLiteral("/"));
        }
        {
            Scene scene(presentation(J(R"({"mode":"cards","cards":[{"title":"T","blocks":[
                    {"type":"keyvalue","label":"gate","value":"B12"},
                    {"type":"list","heading":"bring","ordered":true,"items":["a","b","c"]},{"type":"list","items":["x","y"]}],
                    "source":{"path":"/x/notes.md"}}]})")),
                        PresentationContext::banner);
            QVERIFY(scene.ready());
            // The ordered list counts from 1, and the plain list after it gets bullets. Both lists
            // feed the same object name, so the markers come out in the order of the blocks.
            QCOMPARE(scene.texts(QStringLiteral("marker")), (QStringList{"1.", "2.", "3.", "•", "•"}));
            // The capitals are in the text itself, not a font effect, since the test reads the
            // property.
            QCOMPARE(scene.texts(QStringLiteral("label")), QStringList{"GATE"});
            QCOMPARE(scene.texts(QStringLiteral("heading")), QStringList{"BRING"});
            QCOMPARE(scene.texts(QStringLiteral("sourceName")), QStringList{NameDisplay::text("notes.md")});
            auto *value = scene.all(QStringLiteral("value")).value(0);
            QVERIFY(value);
            QCOMPARE(value->property("font").value<QFont>().pixelSize(), 22); // the single card is the hero
        }
        {   // The banner's answer: three rows and a plain "+ 5 more"; the total
            // repeating the hero is left out; the long hero is cut with its note.
            Scene scene(presentation(J(R"({"mode":"answer","answer":{"hero":"$1,284",
                    "breakdown":[{"value":"1"},{"value":"2"},{"value":"3"},{"value":"4"},{"value":"5"},{"value":"6"},{"value":"7"},
                      {"value":"8"},{"value":"9"},{"value":"10"}],"total":{"value":"1284"}}})")),
                        PresentationContext::banner);
            // With ten rows the banner shows three and offers five, eight being the most it speaks
            // of.
            QVERIFY(scene.ready());
            QCOMPARE(scene.all(QStringLiteral("breakdownRow")).size(), 3);
            QCOMPARE(scene.texts(QStringLiteral("moreRows")), QStringList{"+ 5 more"});
            // "1284" repeats "$1,284", so there is no row for the total. The fixture gives neither
            // the rows nor the total a label, yet the first label drawn reads "Total".
            QVERIFY(scene.all(QStringLiteral("totalRow")).isEmpty());
            QCOMPARE(scene.texts(QStringLiteral("label")).value(0), QStringLiteral("Total"));
            // A short wait follows the click because the expected result is that nothing changes,
            // and that cannot be waited for.
            scene.click(scene.all(QStringLiteral("moreRows")).at(0)); // not a control in the banner
            QTest::qWait(20);
            QCOMPARE(scene.all(QStringLiteral("breakdownRow")).size(), 3);
        }
    }

    // The chat's expand controls only ever expand.
    void expandControls()
    {
        // Ten rows again, in the chat: five are drawn, three are offered, and one click brings the
        // number to eight. The control then goes away, so there is no way back to the folded form.
        Scene answer(presentation(J(R"({"mode":"answer","answer":{"hero":"9",
                "breakdown":[{"value":"1"},{"value":"2"},{"value":"3"},{"value":"4"},{"value":"5"},{"value":"6"},{"value":"7"},
                  {"value":"8"},{"value":"9"},{"value":"10"}]}})")),
                     PresentationContext::chat);
        QVERIFY(answer.ready());
        QCOMPARE(answer.all(QStringLiteral("breakdownRow")).size(), 5);
        QCOMPARE(answer.texts(QStringLiteral("moreRows")), QStringList{"+ 3 more"});
        answer.click(answer.all(QStringLiteral("moreRows")).at(0));
        QTRY_COMPARE(answer.all(QStringLiteral("breakdownRow")).size(), 8);
        QVERIFY(answer.all(QStringLiteral("moreRows")).isEmpty());

        // The same five items go into both groups, as arg() replaces each %1 in the text. The
        // groups differ in emphasis and in the number of further files.
        QString items;
        for (int i = 0; i < 5; ++i)
            items += (i ? "," : "") + fileJson(H(QStringLiteral("g%1.txt").arg(i)));
        Scene groups(presentation(J(R"({"mode":"files","groups":[{"label":"late","emphasis":true,"items":[%1],"more_count":10},
                {"label":"late","items":[%1]}]})")
                                      .arg(items)),
                     PresentationContext::chat);
        QVERIFY(groups.ready());
        QCOMPARE(groups.texts(QStringLiteral("header")), (QStringList{"LATE", "LATE"}));
        // Three rows from each group. The first offers 2 folded items and 10 counted ones, the
        // second just its 2 folded ones.
        QCOMPARE(groups.all(QStringLiteral("fileRow")).size(), 6);
        QCOMPARE(groups.texts(QStringLiteral("more")), (QStringList{"+ 12 more", "+ 2 more"}));
        groups.click(groups.all(QStringLiteral("more")).at(0));
        // Expansion is by label: both groups of that label open.
        QTRY_COMPARE(groups.all(QStringLiteral("fileRow")).size(), 10);
        // Both groups now show five rows. The first still has ten files that the answer did not
        // list, so its text stays in another form; the second has nothing left to say.
        QCOMPARE(groups.texts(QStringLiteral("more")), QStringList{"+ 10 more in folder"});
    }

    // Clicks go through the safe revealer: a script is shown in the file
    // manager, never run, whatever its label says; a file outside the approved
    // folders is drawn but nothing is opened.
    void clicks()
    {
        // Declared before the scene, so the fake desktop is in place for the clicks and outlives
        // the window. The log is captured from here because a refusal is only visible there.
        InstalledDesktop desktop;
        test::LogCapture log;
        Scene scene(presentation(J(R"({"mode":"files","files":[%1,%2,%3]})")
                                     .arg(fileJson(H("run.sh"), "holiday.jpg"), fileJson(outside + "/secret.txt"),
                                          fileJson(H("notes.txt")))),
                    PresentationContext::chat);
        QVERIFY(scene.ready());
        const QList<QQuickItem *> rows = scene.all(QStringLiteral("fileRow"));
        QCOMPARE(rows.size(), 3);

        // The point lies 40 pixels in from the left, on the row itself and away from its buttons,
        // so this is a click on the file.
        scene.click(rows.at(0), QPointF(40, rows.at(0)->height() / 2));
        QCOMPARE(desktop.shown, QStringList{H("run.sh")});
        // The label claims a picture, but the decision is taken from the real path, and the script
        // is therefore only shown.
        QVERIFY(desktop.opened.isEmpty());

        scene.click(rows.at(1), QPointF(40, rows.at(1)->height() / 2));
        QVERIFY(desktop.opened.isEmpty());
        // The one entry is still the script from the first click: the file outside was neither
        // opened nor shown in its folder.
        QCOMPARE(desktop.shown.size(), 1);
        QVERIFY(log.contains(QStringLiteral("presentation.file: BLOCKED")));

        scene.click(rows.at(2), QPointF(40, rows.at(2)->height() / 2));
        QCOMPARE(desktop.opened, QStringList{H("notes.txt")});

        // The hover buttons: Reveal shows the file and does not also open it.
        QTest::mouseMove(scene.window, rows.at(2)->mapToScene(QPointF(40, 10)).toPoint());
        // Found through its row, since each row has a button of that name. The pointer is moved
        // first, as the button belongs to the hovered state that the next lines wait for.
        auto *reveal = rows.at(2)->findChild<QQuickItem *>(QStringLiteral("revealButton"));
        QVERIFY(reveal);
        QTRY_VERIFY(rows.at(2)->property("hovered").toBool());
        scene.click(reveal);
        QCOMPARE(desktop.shown.last(), H("notes.txt"));
        // Still one, from the click on the row before: the button keeps its click and does not
        // pass it on to the row beneath.
        QCOMPARE(desktop.opened.size(), 1);
    }

    // A click on where an answer or a card came from opens that file under
    // its own log tag; the card's picture is no button.
    void sourceClicks_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("part");
        // Empty means that the click must open nothing; the log text, when given, tells a refusal
        // from a click that reached no control.
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("logged");
        const auto answer = [](const QString &path) {
            return J(R"({"mode":"answer","answer":{"hero":"42","source":{"path":"%1"}}})").arg(path);
        };
        // The picture and the source are the same file here, so the picture row would notice an
        // opened file whichever of the two had caused it.
        const auto card = [](const QString &path) {
            return J(R"({"mode":"cards","cards":[{"title":"t","image":"%1","blocks":[],"source":{"path":"%1"}}]})").arg(path);
        };
        QTest::newRow("answer's source chip") << answer(H("notes.txt")) << "sourceChip" << QStringList{H("notes.txt")} << QString();
        QTest::newRow("answer's source chip outside the approved folders")
            << answer(outside + "/secret.txt") << "sourceChip" << QStringList() << "presentation.answer.source: BLOCKED";
        QTest::newRow("card's source") << card(H("small.jpg")) << "source" << QStringList{H("small.jpg")} << QString();
        QTest::newRow("card's source outside the approved folders")
            << card(outside + "/photo.jpg") << "source" << QStringList() << "presentation.source: BLOCKED";
        // Nothing opened and nothing logged are both expected, as the click should not reach the
        // revealer.
        QTest::newRow("card's picture") << card(H("small.jpg")) << "picture" << QStringList() << QString();
    }
    void sourceClicks()
    {
        QFETCH(QString, json);
        QFETCH(QString, part);
        QFETCH(QStringList, opened);
        QFETCH(QString, logged);
        InstalledDesktop desktop;
        test::LogCapture log;
        Scene scene(presentation(json), PresentationContext::chat);
        QVERIFY(scene.ready());
        // Retried because a part can appear after the window does; front() needs at least one.
        QTRY_VERIFY(!scene.all(part).isEmpty());
        scene.click(scene.all(part).front());
        QCOMPARE(desktop.opened, opened);
        // None of these clicks may fall back to showing the file in its folder, not even a refused
        // one.
        QVERIFY(desktop.shown.isEmpty());
        if (!logged.isEmpty())
            QVERIFY(log.contains(logged));
    }

    // File heroes read only what they may, off the main thread.
    void heroes()
    {
        {
            Scene scene(presentation(J(R"({"mode":"files","files":[%1]})").arg(fileJson(H("notes.txt")))),
                        PresentationContext::chat);
            QVERIFY(scene.ready());
            // The file is read on a worker thread, so the text appears some turns after the
            // window.
            QTRY_VERIFY(!scene.all(QStringLiteral("previewText")).isEmpty());
            // Six of the ten lines in notes.txt, without a line break at the end.
            QCOMPARE(scene.texts(QStringLiteral("previewText")).value(0), QStringLiteral("line 1\nline 2\nline 3\nline 4\nline 5\nline 6"));
            // In the chat a file hero has a fixed width, while in the banner, checked further
            // down, it fills the view.
            QCOMPARE(scene.all(QStringLiteral("fileHero")).at(0)->width(), 280.0);
        }
        {   // A file's own lines show a control in them as the name display does.
            Scene scene(presentation(J(R"({"mode":"files","files":[%1]})").arg(fileJson(H("bill.txt")))),
                        PresentationContext::chat);
            QVERIFY(scene.ready());
            QTRY_VERIFY(!scene.all(QStringLiteral("previewText")).isEmpty());
            QCOMPARE(scene.texts(QStringLiteral("previewText")).value(0), QStringLiteral("Pay bill\\u202Etxt.exe\\x1B[2J\nby Friday"));
        }
        {
            Scene scene(presentation(J(R"({"mode":"files","files":[%1]})").arg(fileJson(outside + "/secret.txt"))),
                        PresentationContext::banner);
            QVERIFY(scene.ready());
            // The icon is what remains when the content may not be read. Waiting for it first
            // gives the text a chance to appear before its absence is checked.
            QTRY_VERIFY(!scene.all(QStringLiteral("previewIcon")).isEmpty());
            QVERIFY(scene.all(QStringLiteral("previewText")).isEmpty());
            QCOMPARE(scene.all(QStringLiteral("fileHero")).at(0)->width(), scene.view()->width());
        }
        {   // A document shows its first page, drawn for the box.
            Scene scene(presentation(J(R"({"mode":"files","files":[%1]})").arg(fileJson(H("letter.pdf")))),
                        PresentationContext::chat);
            QVERIFY(scene.ready());
            // The last argument lets the search include items that are not visible; the picture
            // may still be hidden while its page is being drawn.
            auto *picture = itemsNamed(scene.window, QStringLiteral("previewPicture"), false).value(0);
            QVERIFY(picture);
            QTRY_VERIFY(picture->property("loaded").toBool());
            const QSize page = picture->property("decodedSize").toSize();
            // The box is 150 high, in device pixels after the ratio is applied. The 1 allows for
            // rounding.
            QVERIFY2(page.height() <= qCeil(150 * scene.window->effectiveDevicePixelRatio()) + 1, qPrintable(QString::number(page.height())));
            QVERIFY(scene.all(QStringLiteral("previewIcon")).isEmpty());
            scene.shoot(QStringLiteral("pdf-hero"));
        }
        {
            Scene scene(presentation(J(R"({"mode":"folders","folders":[%1]})").arg(fileJson(H("Projects")))),
                        PresentationContext::chat);
            QVERIFY(scene.ready());
            QTRY_COMPARE(scene.texts(QStringLiteral("count")), QStringList{"3 items"});
        }
        // Used here without a view. An empty folder and a folder that may not be counted have to
        // differ: the first gives "0 items", the second a count of -1.
        FolderCount count;
        count.setPath(H("Empty"));
        QTRY_COMPARE(count.text(), QStringLiteral("0 items"));
        count.setPath(outside);
        QCOMPARE(count.count(), -1);
        // The count is read again after a pause, so an answer that came late from another thread
        // would be noticed.
        QTest::qWait(50);
        QCOMPARE(count.count(), -1);
    }

    // Pressing on a view's file and moving away drags out a copy of that
    // file: only a regular file in the approved folders, named as it is.
    void dragsOutACopy_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("part");
        // An empty list means that no drag may begin, which is also what dragOut returns when the
        // hook is never called.
        QTest::addColumn<QStringList>("dragged");
        const auto files = [](const QString &list) { return J(R"({"mode":"files","files":[%1]})").arg(list); };
        QTest::newRow("file hero") << files(fileJson(H("notes.txt"))) << "fileHero" << QStringList{H("notes.txt")};
        QTest::newRow("file hero outside the approved folders") << files(fileJson(outside + "/secret.txt")) << "fileHero"
                                                                << QStringList();
        // The data function only names link.txt; the test itself makes the link before it builds
        // the scene. The link leads to an approved file, so the refusal is for the link and not
        // for the place.
        QTest::newRow("file hero named through a link") << files(fileJson(H("link.txt"))) << "fileHero" << QStringList();
        QTest::newRow("missing file hero") << files(fileJson(H("gone.pdf"))) << "fileHero" << QStringList();
        QTest::newRow("folder hero") << J(R"({"mode":"folders","folders":[%1]})").arg(fileJson(H("Projects"))) << "folderHero"
                                     << QStringList();
        QTest::newRow("folder row") << J(R"({"mode":"folders","files":[%1],"folders":[%2]})")
                                           .arg(fileJson(H("notes.txt")), fileJson(H("Projects")))
                                    << "folderRow" << QStringList();
        // The label "numbers" must not become the name of the copy: the path handed out is the
        // file's own.
        QTest::newRow("answer's source chip")
            << J(R"({"mode":"answer","answer":{"hero":"42","source":{"path":"%1","label":"numbers"}}})").arg(H("notes.txt"))
            << "sourceChip" << QStringList{H("notes.txt")};
        const auto sourced = [](const QString &path) {
            return J(R"({"mode":"answer","answer":{"hero":"42","source":{"path":"%1"}}})").arg(path);
        };
        QTest::newRow("answer's source chip named through a link") << sourced(H("link.txt")) << "sourceChip" << QStringList();
        QTest::newRow("answer's source chip naming a folder") << sourced(H("Projects")) << "sourceChip" << QStringList();
        // Image and source are different files in this helper, so the path that comes out tells
        // which of the two was dragged. An empty image gives a card without a picture.
        const auto card = [](const QString &image, const QString &source) {
            return J(R"({"mode":"cards","cards":[{"title":"t","image":"%1","blocks":[],"source":{"path":"%2"}}]})").arg(image, source);
        };
        QTest::newRow("card's picture") << card(H("small.jpg"), H("notes.txt")) << "picture" << QStringList{H("small.jpg")};
        QTest::newRow("card's source") << card(H("small.jpg"), H("notes.txt")) << "source" << QStringList{H("notes.txt")};
        QTest::newRow("card's source named through a link") << card(QString(), H("link.txt")) << "source" << QStringList();
        QTest::newRow("card's source naming a folder") << card(QString(), H("Projects")) << "source" << QStringList();
        // Two files are given because a single one would be drawn as a hero and not as a row. The
        // drag starts on the first, whose label again must not replace its name.
        QTest::newRow("file row") << files(fileJson(H("report.pdf"), "the report") + "," + fileJson(H("notes.txt"))) << "fileRow"
                                  << QStringList{H("report.pdf")};
        QTest::newRow("file row named through a link") << files(fileJson(H("link.txt")) + "," + fileJson(H("notes.txt")))
                                                       << "fileRow" << QStringList();
        QTest::newRow("file row outside the approved folders")
            << files(fileJson(outside + "/secret.txt") + "," + fileJson(H("notes.txt"))) << "fileRow" << QStringList();
        QTest::newRow("file row of a group")
            << J(R"({"mode":"files","groups":[{"label":"docs","items":[%1]}]})").arg(fileJson(H("notes.txt"))) << "fileRow"
            << QStringList{H("notes.txt")};
    }
    void dragsOutACopy()
    {
        QFETCH(QString, json);
        QFETCH(QString, part);
        QFETCH(QStringList, dragged);
        InstalledDesktop desktop; // the press's click opens the file or folder
        // Each row runs this, and referencedRowDrags makes the same link, so it is made once and
        // then found. The test asks for a link and not for existence, which would follow it to its
        // target.
        if (!QFileInfo(H("link.txt")).isSymLink())
            QVERIFY(QFile::link(H("notes.txt"), H("link.txt")));
        Scene scene(presentation(json), PresentationContext::chat);
        QVERIFY(scene.ready());
        QTRY_VERIFY(!scene.all(part).isEmpty());
        QCOMPARE(dragOut(scene.engine, scene.window, scene.all(part).front()), dragged);
        // What is dragged out is a copy, so the original has to be there afterwards.
        QVERIFY(QFileInfo::exists(H("notes.txt")));
    }

    // Space while the pointer rests on a file hero or a file row asks the
    // view's owner for that file's preview, and asks again to close it; the
    // other elements, and a pointer elsewhere, let the key pass.
    void spacePreviews_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("part");
        // Position among the parts of that name, from 0, so the second file row is 1.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("previewed");
        QTest::addColumn<QString>("field"); // the text of a text field with the focus (none when null)
        const auto files = [](const QString &list) { return J(R"({"mode":"files","files":[%1]})").arg(list); };
        QTest::newRow("file hero") << files(fileJson(H("notes.txt"))) << "fileHero" << 0 << H("notes.txt") << QString();
        QTest::newRow("file hero with a label") << files(fileJson(H("run.sh"), "holiday.jpg")) << "fileHero" << 0
                                                << H("run.sh") << QString();
        QTest::newRow("second file row") << files(fileJson(H("notes.txt")) + "," + fileJson(H("report.pdf"))) << "fileRow"
                                         << 1 << H("report.pdf") << QString();
        // Both files sit in one group; grouped rows use the same object name as plain ones, and
        // the first is taken.
        QTest::newRow("file row of a group")
            << J(R"({"mode":"files","groups":[{"label":"docs","items":[%1,%2]}]})").arg(fileJson(H("notes.txt")), fileJson(H("report.pdf")))
            << "fileRow" << 0 << H("notes.txt") << QString();
        QTest::newRow("folder hero") << J(R"({"mode":"folders","folders":[%1]})").arg(fileJson(H("Projects"))) << "folderHero"
                                     << 0 << QString() << QString();
        QTest::newRow("folder row") << J(R"({"mode":"folders","files":[%1],"folders":[%2]})")
                                           .arg(fileJson(H("notes.txt")), fileJson(H("Projects")))
                                    << "folderRow" << 0 << QString() << QString();
        QTest::newRow("answer's source chip")
            << J(R"({"mode":"answer","answer":{"hero":"42","source":{"path":"%1"}}})").arg(H("notes.txt")) << "sourceChip" << 0
            << QString() << QString();
        QTest::newRow("card") << J(R"({"mode":"cards","cards":[{"title":"t","image":"%1","blocks":[],"source":{"path":"%2"}}]})")
                                     .arg(H("small.jpg"), H("notes.txt"))
                              << "cardView" << 0 << QString() << QString();
        const QString two = files(fileJson(H("notes.txt")) + "," + fileJson(H("report.pdf")));
        // These two rows differ only in what the field holds. A null text, as in the rows above,
        // makes no field; "" makes an empty one. With text in it the field keeps the key, and
        // without text the file under the pointer gets it.
        QTest::newRow("file row while a text field with text has the focus") << two << "fileRow" << 0 << QString() << "a";
        QTest::newRow("file row while an empty text field has the focus") << two << "fileRow" << 0 << H("notes.txt") << "";
    }
    void spacePreviews()
    {
        QFETCH(QString, json);
        QFETCH(QString, part);
        QFETCH(int, which);
        QFETCH(QString, previewed);
        QFETCH(QString, field);
        // The window need not be the active one: the banner's panel never is.
        Scene scene(presentation(json), PresentationContext::chat);
        QVERIFY(scene.ready());
        // The signal is declared in QML, so there is no C++ member to point to and the older text
        // form has to be used.
        QSignalSpy previews(scene.view(), SIGNAL(preview(QString)));
        QTRY_VERIFY(scene.all(part).size() > which);
        QQuickItem *target = scene.all(part).at(which);
        // The view starts at (16, 16), so this point is in the window but on no element.
        QTest::mouseMove(scene.window, QPoint(2, 2));
        QTest::keyClick(scene.window, Qt::Key_Space); // the pointer is elsewhere
        QCOMPARE(previews.size(), 0);

        QQmlComponent fieldComponent(&scene.engine);
        fieldComponent.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
        // Declared after the scene, so the field is destroyed before the engine that made it. Its
        // visual parent, set below, does not own it.
        std::unique_ptr<QQuickItem> input;
        if (!field.isNull()) {
            input.reset(qobject_cast<QQuickItem *>(fieldComponent.create()));
            QVERIFY(input);
            input->setParentItem(scene.window->contentItem());
            input->setProperty("text", field);
            // The cursor goes to the end so that typed spaces are added after the text: "a"
            // becomes "a" and two spaces.
            input->setProperty("cursorPosition", field.size());
            input->forceActiveFocus();
        }
        // Near the top of the element rather than its middle, which keeps the pointer on the
        // element itself whatever stands in its centre.
        QTest::mouseMove(scene.window, target->mapToScene(QPointF(target->width() / 2, 10)).toPoint());
        QTest::qWait(20);
        QTest::keyClick(scene.window, Qt::Key_Space);
        QTest::keyClick(scene.window, Qt::Key_Space);
        // Two presses give two signals with the same path, one to open and one to close. The view
        // does not remember which it was; that is left to its owner.
        const QStringList expected = previewed.isEmpty() ? QStringList() : QStringList{previewed, previewed};
        QStringList got;
        for (const QList<QVariant> &call : previews)
            got << call.at(0).toString();
        QCOMPARE(got, expected);
        if (input) // text typed stays typed; an empty field gives Space to the file
            QCOMPARE(input->property("text").toString(), field.isEmpty() ? QString() : field + QStringLiteral("  "));
        if (!previewed.isEmpty())
            scene.shoot(QStringLiteral("hovered-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // Without a pointer: Tab goes from file to file, past folders, and Space
    // asks for the preview of the file the keyboard is on.
    void tabThenSpacePreviews_data()
    {
        QTest::addColumn<QString>("json");
        // One entry for each Tab and Space pair, so the list also sets how many pairs are pressed.
        QTest::addColumn<QStringList>("previewed"); // after each Tab and Space, in turn
        QTest::newRow("file hero") << J(R"({"mode":"files","files":[%1]})").arg(fileJson(H("notes.txt")))
                                   << QStringList{H("notes.txt")};
        QTest::newRow("rows past a folder") << J(R"({"mode":"folders","files":[%1,%2],"folders":[%3]})")
                                                   .arg(fileJson(H("notes.txt")), fileJson(H("report.pdf")), fileJson(H("Projects")))
                                            << QStringList{H("notes.txt"), H("report.pdf")};
        QTest::newRow("folder hero") << J(R"({"mode":"folders","folders":[%1]})").arg(fileJson(H("Projects"))) << QStringList();
    }
    void tabThenSpacePreviews()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, previewed);
        Scene scene(presentation(json), PresentationContext::chat);
        QVERIFY(scene.ready());
        // Unlike the pointer test, this one needs the active window, since Tab moves the keyboard
        // focus.
        scene.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(scene.window));
        QSignalSpy previews(scene.view(), SIGNAL(preview(QString)));
        // In the bottom left corner of the 900 high window, outside the view's margin, so a
        // preview can only come from the keyboard.
        QTest::mouseMove(scene.window, QPoint(2, 898));
        // At least one round is made even when nothing is expected; without it the folder row
        // would pass with no key pressed.
        for (qsizetype i = 0; i < qMax<qsizetype>(previewed.size(), 1); ++i) {
            QTest::keyClick(scene.window, Qt::Key_Tab);
            QTest::keyClick(scene.window, Qt::Key_Space);
            if (i == 0 && !previewed.isEmpty())
                scene.shoot(QStringLiteral("focused-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        }
        QStringList got;
        for (const QList<QVariant> &call : previews)
            got << call.at(0).toString();
        QCOMPARE(got, previewed);
    }

    // Card pictures: decoded at the size drawn, only where content may be
    // read, and refused when too large to decode safely.
    void pictures_data()
    {
        QTest::addColumn<QString>("file");
        // Empty for files that initTestCase has already written; otherwise the test writes these
        // bytes under the given name first.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        QTest::newRow("20000 × 20000 jpeg") << QStringLiteral("huge.jpg") << QByteArray() << true;
        QTest::newRow("small jpeg") << QStringLiteral("small.jpg") << QByteArray() << true;
        // 900 million pixels by its header and no pixel data at all. The refusal has to come from
        // the size that was read, before decoding starts.
        QTest::newRow("png too large to decode whole") << QStringLiteral("wide.png") << pngHeader(30000, 30000) << false;
        // 1,600 million pixels, four times the JPEG that is shown. The headers take 138 bytes, so
        // the first 200 still carry the size while the file stays small.
        QTest::newRow("jpeg over the pixel limit") << QStringLiteral("vast.jpg") << greyJpeg(40000, 40000).left(200) << false;
        QTest::newRow("not a picture") << QStringLiteral("notes.txt") << QByteArray() << false;
    }
    void pictures()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        if (!bytes.isEmpty())
            write(H(file), bytes);
        test::LogCapture log;
        Scene scene(presentation(J(R"({"mode":"cards","cards":[{"title":"t","image":"%1","blocks":[]}]})")
                                     .arg(H(file))),
                    PresentationContext::chat);
        QVERIFY(scene.ready());
        // Searched for among hidden items too, because a refused picture is not visible and would
        // not be found otherwise.
        auto *picture = itemsNamed(scene.window, QStringLiteral("picture"), false).value(0);
        QVERIFY(picture);
        if (shown) {
            QTRY_VERIFY_WITH_TIMEOUT(picture->property("loaded").toBool(), 15000);
            const QSize decoded = picture->property("decodedSize").toSize();
            // The box is measured in logical pixels and the decoded picture in device pixels, so
            // the ratio has to be applied before they are compared.
            const qreal ratio = scene.window->effectiveDevicePixelRatio();
            // Filled and cropped: no side decoded larger than needed to cover the box.
            const int side = qCeil(qMax(picture->width(), picture->height()) * ratio) + 1;
            // Both sides are held to the box's longer side: a square picture that covers a wide
            // box has to be as high as the box is wide. An empty size would pass the first two
            // checks, so it is ruled out separately.
            QVERIFY2(decoded.width() <= side && decoded.height() <= side && !decoded.isEmpty(),
                     qPrintable(QStringLiteral("%1x%2").arg(decoded.width()).arg(decoded.height())));
            QVERIFY(picture->isVisible());
            scene.shoot(QStringLiteral("picture-") + QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0));
        } else {
            // Settled means that the attempt is over, with or without a picture. Waiting for it
            // keeps the next check from passing just because the work had not finished.
            QTRY_VERIFY_WITH_TIMEOUT(picture->property("settled").toBool(), 15000);
            QVERIFY(!picture->property("loaded").toBool());
            QVERIFY(!picture->isVisible());
            // Applies to the two oversized files. The text file is turned down for another reason,
            // so no such message is asked for.
            if (!bytes.isEmpty())
                QVERIFY(log.contains(QStringLiteral("too large")));
        }
    }

    // The same picture is not read where content may not be read.
    void picturesFollowTheReadingGate()
    {
        AnswerPicture picture;
        // There is no window, so the size is set by hand; the decoded size depends on it.
        picture.setWidth(100);
        picture.setHeight(90);
        picture.setPath(outside + QStringLiteral("/photo.jpg"));
        QVERIFY(picture.settled()); // refused before anything is read
        QVERIFY(!picture.loaded());

        // Now the file is in the approved folder and the general setting is off, which must be
        // enough to refuse it.
        setContentReading(false);
        picture.setPath(H("small.jpg"));
        QVERIFY(picture.settled());
        QVERIFY(!picture.loaded());

        setContentReading(true);
        // The path is cleared first so that setting small.jpg again is a change; it is the same
        // path that was refused a moment ago.
        picture.setPath(QString());
        picture.setPath(H("small.jpg"));
        QTRY_VERIFY(picture.loaded());
        QCOMPARE(picture.decodedSize(), QSize(64, 48)); // never enlarged

        // A picture replaced while it decodes: the old one goes at once.
        picture.setPath(H("huge.jpg"));
        // Checked without waiting: the small picture must be gone as soon as the path changes, or
        // it would stand for a file it does not show.
        QVERIFY(!picture.loaded());
        QTRY_VERIFY_WITH_TIMEOUT(picture.loaded(), 15000);
        // A 20000 pixel side comes back at no more than 256 for this 100 × 90 item, so the whole
        // picture was never kept at full size.
        QVERIFY(picture.decodedSize().width() <= 256);
    }

    void scaledSizes_data()
    {
        QTest::addColumn<QSize>("full");
        QTest::addColumn<QSize>("box");
        // Cropped means that the picture covers the box and the excess is cut; fitted means that
        // it lies wholly inside.
        QTest::addColumn<bool>("crop");
        QTest::addColumn<QSize>("expected");
        // To cover 400 × 140 a square needs a side of 400; to fit inside, in the next row, it may
        // have 140.
        QTest::newRow("square into wide, cropped") << QSize(20000, 20000) << QSize(400, 140) << true << QSize(400, 400);
        QTest::newRow("square into wide, fitted") << QSize(20000, 20000) << QSize(400, 140) << false << QSize(140, 140);
        // 64 × 48 does not cover the box, but a picture is never enlarged, so it keeps its size.
        QTest::newRow("small stays") << QSize(64, 48) << QSize(400, 140) << true << QSize(64, 48);
    }
    void scaledSizes()
    {
        QFETCH(QSize, full);
        QFETCH(QSize, box);
        QFETCH(bool, crop);
        QFETCH(QSize, expected);
        QCOMPARE(AnswerPicture::scaledSizeFor(full, box, crop), expected);
    }

    // The referenced-files list: caps and one-way expansion.
    void referencedCaps_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("rowsAfter");
        // Up to four items are listed without a control. From five to ten, four are shown and one
        // click brings the rest: 7 gives "Show 3 more".
        QTest::newRow("3") << 3 << 3 << QString() << 3;
        QTest::newRow("4") << 4 << 4 << QString() << 4;
        QTest::newRow("7") << 7 << 4 << "Show 3 more" << 7;
        QTest::newRow("10") << 10 << 4 << "Show 6 more" << 10;
        // Past ten the list does not grow at all: the control hands over to the application and
        // four rows remain.
        QTest::newRow("11") << 11 << 4 << "View the rest in app" << 4;
        QTest::newRow("0") << 0 << 0 << QString() << 0;
    }
    void referencedCaps()
    {
        QFETCH(int, items);
        QFETCH(int, rows);
        QFETCH(QString, label);
        QFETCH(int, rowsAfter);
        QList<ReferencedFileItem> list;
        for (int i = 0; i < items; ++i)
            list.append({QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("f%1").arg(i), {}, {}, {}, {}, {}});
        int restInApp = 0;
        ReferencedFilesModel model;
        ReferencedFilesModel::Actions actions;
        // Counts the calls, so the test can tell that the long list asks the application once and
        // the shorter ones never do.
        actions.viewRestInApp = [&] { ++restInApp; };
        model.setItems(list, actions);
        QCOMPARE(model.rows().size(), rows);
        QCOMPARE(model.expandLabel(), label);
        // Called for each row, also where there is no control, and must then change nothing.
        model.expand();
        QCOMPARE(model.rows().size(), rowsAfter);
        // The label that leads to the application stays after the click, since there are still
        // rows to see; the one that expands is used up.
        QCOMPARE(model.expandLabel(), label.startsWith(QLatin1String("View")) ? label : QString());
        QCOMPARE(restInApp, label.startsWith(QLatin1String("View")) ? 1 : 0);
    }

    // One undo at a time; a failed undo leaves the row as it was.
    void referencedUndo()
    {
        // The last member is the id of the recorded move. The second file has none, and without it
        // there is nothing an undo could refer to.
        MovedFile recorded{QStringLiteral("a.pdf"), QStringLiteral("/x"), QStringLiteral("/y"), {}, QUuid::createUuid()};
        MovedFile unrecorded{QStringLiteral("b.pdf"), QStringLiteral("/x"), QStringLiteral("/y"), {}, {}};
        const ReferencedFileItem first{QUuid::createUuid(), ReferencedFileKind::moved, "a.pdf", {}, "x/ → y/", recorded, {}, {}};
        const ReferencedFileItem second{QUuid::createUuid(), ReferencedFileKind::moved, "c.pdf", {}, {}, recorded, {}, {}};
        const ReferencedFileItem third{QUuid::createUuid(), ReferencedFileKind::moved, "b.pdf", {}, {}, unrecorded, {}, {}};
        const ReferencedFileItem found{QUuid::createUuid(), ReferencedFileKind::found, "d.pdf", {}, {}, {}, {}, {}};

        // Lets the test decide when the undo ends: the task below waits on it, so the row stays
        // pending until resume() is called.
        OneShot<bool> answer;
        QList<QUuid> asked;
        ReferencedFilesModel model;
        ReferencedFilesModel::Actions actions;
        actions.undo = [&](ReferencedFileItem item) -> QCoro::Task<bool> {
            asked.append(item.id);
            co_return co_await answer;
        };
        model.setItems({first, second, third, found}, actions);
        auto canUndo = [&](int row) { return model.rows().at(row).toMap().value("canUndo").toBool(); };
        // The first two rows are moves with a record. The third is a move without one and the
        // fourth was only found, so neither offers an undo.
        QVERIFY(canUndo(0) && canUndo(1));
        QVERIFY(!canUndo(2) && !canUndo(3));

        model.undo(first.id.toString());
        QVERIFY(model.isUndoPending(first.id));
        QCOMPARE(model.rows().at(0).toMap().value("status").toString(), QStringLiteral("undoing…"));
        model.undo(second.id.toString()); // ignored while another runs
        // The second request never reached the action; it is dropped, not queued for later.
        QCOMPARE(asked, QList<QUuid>{first.id});
        answer.resume(false);
        // The failed undo clears the pending state and leaves the row able to try again.
        QTRY_VERIFY(!model.isUndoPending(first.id));
        QVERIFY(!model.isUndone(first.id));
        QVERIFY(canUndo(0));

        // A shot answers once, so the second undo gets a new one. It is replaced while no task
        // waits on the old one.
        answer = OneShot<bool>();
        model.undo(second.id.toString());
        answer.resume(true);
        QTRY_VERIFY(model.isUndone(second.id));
        const QVariantMap row = model.rows().at(1).toMap();
        QCOMPARE(row.value("status").toString(), QStringLiteral("undone"));
        QVERIFY(!row.value("canUndo").toBool());

        // The same item that could be undone above: without an undo action the row must not offer
        // it.
        ReferencedFilesModel without;
        without.setItems({first}, {});
        QVERIFY(!without.rows().at(0).toMap().value("canUndo").toBool());
    }

    // Finding where a file is now walks folders: it runs off the main
    // thread, and the row learns the place when the answer comes.
    void referencedPlaceIsResolvedOffTheMainThread()
    {
        QThread *main = QThread::currentThread();
        // Atomic because the function below may run on another thread while the test reads the
        // number on this one.
        std::atomic<int> onMain{0};
        const ReferencedFileItem item{QUuid::createUuid(), ReferencedFileKind::found, "notes.txt", {}, {}, {}, {}, {}};
        ReferencedFilesModel model;
        ReferencedFilesModel::Actions actions;
        actions.resolve = [&, main](const ReferencedFileItem &) -> std::optional<QString> {
            if (QThread::currentThread() == main)
                ++onMain;
            // Holds the answer back long enough for the next check to see the row while its place
            // is still unknown.
            QThread::msleep(50);
            return H("notes.txt");
        };
        model.setItems({item}, actions);
        // setItems returns without waiting, so the row exists at once with an empty place.
        QCOMPARE(model.rows().at(0).toMap().value("resolvedPath").toString(), QString());
        QTRY_COMPARE(model.rows().at(0).toMap().value("resolvedPath").toString(), H("notes.txt"));
        QCOMPARE(onMain.load(), 0);
        QCOMPARE(model.resolvedPath(item.id), std::optional<QString>(H("notes.txt")));
    }

    // Space on a focused row asks for the preview of the file it resolved
    // to; a row that has no place yet lets the key pass.
    void referencedRowSpacePreviews()
    {
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        ReferencedFilesModel model;
        ReferencedFilesModel::Actions actions;
        // Gives a place to the first item and none to the second, which makes one row that can be
        // previewed and one that cannot.
        actions.resolve = [this](const ReferencedFileItem &i) -> std::optional<QString> {
            if (i.displayName == QLatin1String("notes.txt"))
                return H("notes.txt");
            return std::nullopt;
        };
        model.setItems({{QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("notes.txt"), {}, {}, {}, {}, {}},
                        {QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("nowhere.txt"), {}, {}, {}, {}, {}}},
                       actions);
        // Waits for the place before the window is made, so the row is drawn with it.
        QTRY_COMPARE(model.rows().at(0).toMap().value("resolvedPath").toString(), H("notes.txt"));
        const std::unique_ptr<QObject> root = showReferenced(engine, model);
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QObject *section = window->findChild<QObject *>(QStringLiteral("section"));
        QVERIFY(section);
        QSignalSpy previews(section, SIGNAL(preview(QString)));
        const QList<QQuickItem *> rows = itemsNamed(window, QStringLiteral("referencedFileRow"));
        QCOMPARE(rows.size(), 2);
        // A row without a place is no stop for Tab. Focus is then forced on it, to show that Space
        // does nothing there either way.
        QVERIFY(rows.at(0)->activeFocusOnTab());
        QVERIFY(!rows.at(1)->activeFocusOnTab());
        rows.at(1)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(previews.size(), 0);
        rows.at(0)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(previews.size(), 1);
        QCOMPARE(previews.at(0).at(0).toString(), H("notes.txt"));
    }

    // Dragging a referenced row out hands the desktop a copy of the file it
    // was found at: not before it is found, not through a link, not once the
    // move was undone.
    void referencedRowDrags_data()
    {
        QTest::addColumn<QString>("resolved"); // empty: not found
        QTest::addColumn<bool>("undone");
        QTest::addColumn<QStringList>("dragged");
        QTest::newRow("found") << H("notes.txt") << false << QStringList{H("notes.txt")};
        QTest::newRow("found through a link") << H("link.txt") << false << QStringList();
        QTest::newRow("not found") << QString() << false << QStringList();
        QTest::newRow("undone") << H("notes.txt") << true << QStringList();
    }
    void referencedRowDrags()
    {
        QFETCH(QString, resolved);
        QFETCH(bool, undone);
        QFETCH(QStringList, dragged);
        if (!QFileInfo(H("link.txt")).isSymLink())
            QVERIFY(QFile::link(H("notes.txt"), H("link.txt")));
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        // The record has an id, so the undo in the last data row is possible.
        const MovedFile moved{QStringLiteral("notes.txt"), QStringLiteral("/x"), docs, {}, QUuid::createUuid()};
        const ReferencedFileItem item{QUuid::createUuid(), ReferencedFileKind::moved, "notes.txt", {}, {}, moved, {}, {}};
        ReferencedFilesModel model;
        ReferencedFilesModel::Actions actions;
        actions.resolve = [resolved](const ReferencedFileItem &) -> std::optional<QString> {
            return resolved.isEmpty() ? std::nullopt : std::optional<QString>(resolved);
        };
        actions.undo = [](ReferencedFileItem) -> QCoro::Task<bool> { co_return true; };
        model.setItems({item}, actions);
        // The place is waited for before the undo. Otherwise the undone row might refuse the drag
        // merely because its file had not been found yet.
        if (!resolved.isEmpty())
            QTRY_VERIFY(model.resolvedPath(item.id).has_value());
        if (undone) {
            model.undo(item.id.toString());
            QTRY_VERIFY(model.isUndone(item.id));
        }
        // Shown after the undo has finished, so the row is drawn in its final state.
        const std::unique_ptr<QObject> root = showReferenced(engine, model);
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        const QList<QQuickItem *> rows = itemsNamed(window, QStringLiteral("referencedFileRow"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(dragOut(engine, window, rows.at(0)), dragged);
    }

    void referencedSectionDraws()
    {
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        ReferencedFilesModel model;
        QStringList opened;
        QStringList revealed;
        MovedFile moved{QStringLiteral("a.pdf"), QStringLiteral("/x"), QStringLiteral("/y"), {}, QUuid::createUuid()};
        RenamedFile renamed{QStringLiteral("old.txt"), QStringLiteral("new.txt"), QStringLiteral("/home/me/Docs/Work/2026")};
        // Five items, one over the four that are shown: found, moved, renamed with its old name,
        // renamed without one, and a last one that waits behind the control.
        QList<ReferencedFileItem> items{
            {QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("notes.txt"), {}, QStringLiteral("me/Docs/"), {}, {}, ListedFile{}},
            {QUuid::createUuid(), ReferencedFileKind::moved, QStringLiteral("a.pdf"), {}, QStringLiteral("x/ → y/"), moved, {}, {}},
            {QUuid::createUuid(), ReferencedFileKind::renamed, QStringLiteral("new.txt"), QStringLiteral("old.txt"),
             shortenLocation(*renamed.path) + "/", {}, renamed, {}},
            {QUuid::createUuid(), ReferencedFileKind::renamed, QStringLiteral("plain.txt"), {}, {}, {}, {}, {}},
            {QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("hidden.txt"), {}, {}, {}, {}, {}},
        };
        ReferencedFilesModel::Actions actions;
        actions.open = [&](const ReferencedFileItem &i) { opened.append(i.displayName); };
        actions.reveal = [&](const ReferencedFileItem &i) { revealed.append(i.displayName); };
        actions.undo = [](ReferencedFileItem) -> QCoro::Task<bool> { co_return true; };
        model.setItems(items, actions);
        // The home part is dropped and the last three folders are left; a path with just three
        // parts is returned whole, with its leading slash.
        QCOMPARE(shortenLocation(QStringLiteral("/home/me/Docs/Work/2026")), QStringLiteral("Docs/Work/2026"));
        QCOMPARE(shortenLocation(QStringLiteral("/a/b/c")), QStringLiteral("/a/b/c"));

        const std::unique_ptr<QObject> root = showReferenced(engine, model);
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        auto visibleNamed = [&](const QString &name) { return itemsNamed(window, name); };
        QCOMPARE(visibleNamed("referencedFileRow").size(), 4);
        QCOMPARE(visibleNamed("expandLabel").value(0)->property("text").toString(), QStringLiteral("Show 1 more"));
        // The moved file is the one row with an undo, and the file whose old name is known the one
        // row that shows it.
        QCOMPARE(visibleNamed("undoButton").size(), 1);
        QCOMPARE(visibleNamed("oldName").size(), 1);

        auto click = [&](QQuickItem *item) {
            QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        click(visibleNamed("openArrow").at(0));
        QCOMPARE(opened, QStringList{"notes.txt"});
        // The buttons are numbered from the top, so 1 is the moved file in the second row.
        click(visibleNamed("revealButton").at(1));
        QCOMPARE(revealed, QStringList{"a.pdf"});
        click(visibleNamed("undoButton").at(0));
        QTRY_COMPARE(visibleNamed("status").at(1)->property("text").toString(), QStringLiteral("undone"));
        // Three buttons for four rows: once its move is undone, the row no longer offers to show
        // the file.
        QCOMPARE(visibleNamed("revealButton").size(), 3);
        click(visibleNamed("expandLabel").at(0));
        // The fifth row appears and the control goes, as nothing is left to expand.
        QTRY_COMPARE(visibleNamed("referencedFileRow").size(), 5);
        QVERIFY(visibleNamed("expandLabel").isEmpty());
        if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOT_DIR"); !dir.isEmpty())
            window->grabWindow().save(dir + QStringLiteral("/answer-referenced.png"));
    }
};

// Provides the main function with an application object that can open windows. The moc file is
// included below because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestAnswerViews)
#include "tst_answerviews.moc"
