/*
 * Tests the design module in two ways: plain C++ calls into its colour, text-length, tag and
 * spring code, and QML snippets loaded into a window, driven with synthetic keys and clicks and
 * judged by properties, focus and grabbed pixels. Scene is the fixture for the second kind; a test
 * has to see it ready before sending input or grabbing a picture. Slots ending in _data supply the
 * rows for the slot of the same name, which runs once per row. init() runs ahead of each of those
 * runs and turns any Qt warning into a failure, so a snippet with a broken binding fails even
 * where its comparisons hold. Tests that change an environment variable put it back before the
 * next one starts.
 */
#include "support/QuickItems.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "ui/design/DesignColor.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/QuimoHelp.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/design/TagInputModel.h"
#include "ui/design/TextFieldDismissal.h"
#include "ui/design/TextLength.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <memory>

// Registers the statically linked QML plugin with this program. Without it the import of
// Quimo.Design in each snippet would have nothing to resolve to. The macro has to stand outside
// any namespace, so it comes before the anonymous one below.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;

namespace {

// One QML snippet in an offscreen window, laid out and drawn.
struct Scene {
    // The order of these members matters: C++ destroys them in reverse, so the root item goes
    // first, then the window that displays it, and the engine last. QML objects must not outlive
    // the engine they were created in.
    QQmlEngine engine;
    QQuickWindow window;
    // Owns the snippet's root item. Giving it the window's content item as parent makes it visible
    // there but transfers no ownership, so the item is deleted here, once.
    std::unique_ptr<QQuickItem> root;
    // Filled only when the snippet gives no root item; tests print it as the failure message of
    // their first check.
    QString error;

    // Without `plainToolTip`, the style's own tooltip is the engine's until
    // installPlainToolTip is called.
    explicit Scene(const QByteArray &qml, QSize size = {480, 360}, bool plainToolTip = true)
    {
        // Both branches make the design module and the interface font available. The second leaves
        // out the plain tooltip, so that a test can install it later and watch it take over.
        if (plainToolTip) {
            installDesignSystem(engine);
        } else {
            installDesignModules(engine);
            DesignFonts::loadInterfaceFont();
        }
        // The component may be a local, because the object it creates does not depend on it
        // afterwards.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Quimo.Design\n" + qml, QUrl());
        // The result is null if the QML does not compile, and also if its root object is not a
        // visual item. Either way the constructor stops before the window is shown.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            error = component.errorString();
            return;
        }
        root->setParentItem(window.contentItem());
        window.resize(size);
        window.show();
    }
    // Checks the root first, so a snippet that failed to load is reported at once instead of after
    // the wait for a window that was never shown. The wait also runs the event loop, which lets
    // the first layout take place.
    bool ready() { return root && QTest::qWaitForWindowExposed(&window); }
    // Looks below the root by objectName and returns null if nothing matches. It dereferences
    // root, so call it only after ready() or a check of root. The root itself is not among the
    // results; tests that need it use scene.root.
    QQuickItem *item(const char *name) const { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    // The named control reached by the first Tab and pressed with Space, or null.
    QQuickItem *pressByKeyboard(const char *name)
    {
        // Assumes that nothing in the scene has the keyboard yet, so this Tab lands on the first
        // control in the tab chain. Called later in a test it would move on from wherever the
        // focus is.
        QTest::keyClick(&window, Qt::Key_Tab);
        QQuickItem *control = item(name);
        // The key is sent to the window and not to the item, so Space would press whichever
        // control holds the focus. Stopping here keeps a wrong tab order from pressing a different
        // control and hiding the mistake.
        if (!control || !control->hasActiveFocus())
            return nullptr;
        QTest::keyClick(&window, Qt::Key_Space);
        return control;
    }
    QPoint centreOf(const QQuickItem *item) const
    {
        // Scene coordinates equal window coordinates here, because the root's parent is the
        // window's content item. The result is rounded to whole pixels, as the mouse helpers of Qt
        // Test take a QPoint.
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // The pixels under each named item in one grab of the window.
    std::pair<QImage, QImage> pictures(const char *first, const char *second)
    {
        // One grab serves both pictures, so they show the same frame and cannot differ through an
        // animation that moved on in between. The fixed pixel format makes the later comparison
        // independent of what the renderer returns.
        const QImage image = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
        const qreal dpr = image.devicePixelRatio();
        auto picture = [&](const char *name) {
            const QQuickItem *it = item(name);
            const QRectF r = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
            // Item geometry is in logical units while the grabbed image is in device pixels, hence
            // the scaling. At a ratio of 2, an item at (120, 0) sized 100 by 60 is cut from (240,
            // 0) at 200 by 120.
            return image.copy(QRectF(r.topLeft() * dpr, r.size() * dpr).toRect());
        };
        return {picture(first), picture(second)};
    }
};

// How many pixels of two same-sized pictures differ by more than two levels
// in a channel.
int differingPixels(const QImage &a, const QImage &b)
{
    // Walks the size of the first picture and reads the second at the same coordinates, so the
    // second must be at least as large. Alpha is not compared.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // The three channel tests are joined into one bool, so a pixel adds at most 1 however
            // many channels differ. The margin of two absorbs rounding in blending: 22 against 24
            // counts as equal, 22 against 25 does not.
            differing += std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2
                         || std::abs(p.blue() - q.blue()) > 2;
        }
    return differing;
}

// The QML engine and Qt itself report problems as warnings: any warning fails the test.
void typeText(QWindow *window, const QString &text)
{
    // Sends one press and release per character to the window, so the text reaches whichever item
    // has the focus. toLatin1() gives 0 for a character outside Latin-1, so callers must keep to
    // that range.
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void failOnAnyWarning()
{
    // The pattern matches any message text. Qt Test drops such patterns when a test ends, which is
    // why init() sets it afresh instead of the setup being done once for the class.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared. QFETCH looks a column up by name and needs exactly the type given to addColumn, so a
// change to a column has to be made in both slots of a pair.
class TestDesign : public QObject
{
    Q_OBJECT

private slots:
    void hexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        // The same colour as the hex text in the rows: 0x3B is 59, 0x82 is 130 and 0xF6 is 246.
        const QColor blue = QColor::fromRgb(59, 130, 246);
        QTest::newRow("with #") << "#3B82F6" << blue;
        QTest::newRow("without #") << "3B82F6" << blue;
        QTest::newRow("hashes on both ends") << "##3B82F6#" << blue;
        QTest::newRow("0x prefix") << "0x3B82F6" << blue;
        QTest::newRow("lower case") << "#3b82f6" << blue;
        QTest::newRow("eight digits keep the last six") << "#FF3B82F6" << blue;
        QTest::newRow("trailing words ignored") << "#3B82F6 and more" << blue;
        // The digits are read as one number, not doubled as CSS does: FFF is 0x000FFF, so red is
        // 0x00, green 0x0F (15) and blue 0xFF (255).
        QTest::newRow("three digits are not expanded") << "#FFF" << QColor::fromRgb(0, 15, 255);
        // From here on the text yields no digits, and the result is plain black, not an invalid
        // colour. The last row shows that leading hashes are skipped but a leading space is not:
        // the reading ends before it meets a digit.
        QTest::newRow("empty") << "" << QColor(Qt::black);
        QTest::newRow("hash alone") << "#" << QColor(Qt::black);
        QTest::newRow("not hex") << "zz" << QColor(Qt::black);
        QTest::newRow("space before the hash") << " #3B82F6" << QColor(Qt::black);
    }

    void hexText()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QCOMPARE(DesignColor::fromHex(text), expected);
    }

    // toHex() writes upper case with a leading hash whatever the input looked like. A channel
    // given as a fraction is rounded to the nearest of 256 levels: 0.5 becomes 128, which is 80 in
    // hex.
    void hexRoundTrip()
    {
        QCOMPARE(DesignColor::toHex(DesignColor::fromHex("#c4a0ff")), QStringLiteral("#C4A0FF"));
        QCOMPARE(DesignColor::toHex(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), QStringLiteral("#8000FF"));
        // Palette values are compared as text, so each raw value has to be written in the form
        // toHex() produces. A lower-case entry added to the palette would fail here.
        for (ProjectColor c : allProjectColors())
            QCOMPARE(DesignColor::toHex(DesignColor::fromHex(projectColorRawValue(c))), projectColorRawValue(c));
    }

    // Reading a palette colour is strict where fromHex() is lenient: lower case, no hash or a
    // leading space gives an empty optional, not the nearest match.
    void projectColorsMatchExactly()
    {
        QCOMPARE(projectColorFromRawValue("#34D399"), std::optional(ProjectColor::emerald));
        QVERIFY(!projectColorFromRawValue("#34d399"));
        QVERIFY(!projectColorFromRawValue("34D399"));
        QVERIFY(!projectColorFromRawValue(" #34D399"));
        // Pins the two ends of the palette, so reordering it or adding a colour at either end
        // shows up here.
        QCOMPARE(allProjectColors().first(), ProjectColor::emerald);
        QCOMPARE(allProjectColors().last(), ProjectColor::cyan);
    }

    // The second argument leaves the corner radius alone in these checks and selects the stronger
    // fill: for a control the opacity goes from 0.06 to 0.16. The card's radius of 16 is also what
    // the corner points in surroundCutsTheCorners_data() rely on.
    void glassDepths()
    {
        QCOMPARE(glassDepthStyle(GlassDepth::control, false).corner, 10.0);
        QCOMPARE(glassDepthStyle(GlassDepth::control, false).fillOpacity, 0.06);
        QCOMPARE(glassDepthStyle(GlassDepth::control, true).fillOpacity, 0.16);
        QCOMPARE(glassDepthStyle(GlassDepth::card, false).corner, 16.0);
        QCOMPARE(glassDepthStyle(GlassDepth::card, true).fillOpacity, 0.14);
    }

    void symbolsAreTintedAndConfinedToTheBundle()
    {
        SymbolImageProvider provider;
        QSize size;
        // The request is the symbol's name, a slash and the tint as alpha, red, green, blue in
        // hex. Here ff, ff, 80, 00 stands for opaque (255, 128, 0), the colour looked for below.
        const QImage eye = provider.requestImage(QStringLiteral("eye/#ffff8000"), &size, QSize(24, 24));
        QCOMPARE(size, QSize(24, 24));
        // Only fully opaque pixels are judged, since the antialiased edge carries partial alpha
        // and so may not give the exact tint back. The search stops at the first opaque pixel, and
        // an image without one fails as well.
        bool tinted = false;
        for (int y = 0; y < eye.height() && !tinted; ++y)
            for (int x = 0; x < eye.width() && !tinted; ++x)
                if (qAlpha(eye.pixel(x, y)) == 255)
                    tinted = QColor(eye.pixel(x, y)) == QColor(255, 128, 0);
        QVERIFY(tinted);
        // Names that try to leave the icon set draw nothing.
        const QImage outside = provider.requestImage(QStringLiteral("../../etc/passwd/#ffffffff"), &size, QSize(8, 8));
        QCOMPARE(outside.pixel(4, 4), qRgba(0, 0, 0, 0));
    }

    // Symbols in see-through colours, with the script heap collected at every
    // allocation: the colour reaches the image address with its alpha, and
    // building the address never touches a collected object.
    void symbolColoursSurviveGarbageCollection()
    {
        qputenv("QV4_MM_AGGRESSIVE_GC", "1");
        // The variable has to be set before the scene is built, because the script engine picks it
        // up while it is being created. It is cleared right after, so engines made by later tests
        // collect at their normal pace. Division in QML script is fractional, so the six alphas
        // run from 0.35 to 0.85.
        Scene scene(R"(Column { Repeater { model: 6
            SymbolIcon { objectName: "symbol" + index; name: "eye"; size: 12; color: Qt.rgba(1, 0.5, 0, 0.35 + index / 10) } } })");
        qunsetenv("QV4_MM_AGGRESSIVE_GC");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        const QList<QQuickItem *> symbols = test::itemsNamed(&scene.window, QStringLiteral("symbol0"));
        QCOMPARE(symbols.size(), 1);
        // The icon's first child is the image that does the drawing. value(0) gives null for an
        // empty list, so a change in the icon's structure ends in a failed check and not in an
        // out-of-range access.
        QQuickItem *image = symbols.at(0)->childItems().value(0);
        QVERIFY(image);
        // The address is worked out from the first symbol's colour: alpha 0.35 of 255 is 89, or 59
        // in hex, and green 0.5 rounds to 128, or 80. Dropping the alpha would give ff or no
        // leading pair at all.
        QCOMPARE(image->property("source").toUrl().toString(), QStringLiteral("image://symbol/eye/#59ff8000"));
        QCOMPARE(DesignTokens().symbolSource(QString(), Qt::white), QString());
    }

    // The second half guards the first: the same click at the same place counts once the button is
    // enabled, so the zero before it means the button refused the click and not that the click
    // went astray. The faded button also keeps its minimum size of 44 by 44.
    void disabledButtonIsFadedAndDoesNothing()
    {
        Scene scene(R"(GlassButton { label: "Go"; disabled: true; property int runs: 0; onClicked: runs++ })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QCOMPARE(scene.root->opacity(), 0.2);
        QVERIFY(scene.root->width() >= 44 && scene.root->height() >= 44);
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.centreOf(scene.root.get()));
        QCOMPARE(scene.root->property("runs").toInt(), 0);
        scene.root->setProperty("disabled", false);
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.centreOf(scene.root.get()));
        QCOMPARE(scene.root->property("runs").toInt(), 1);
    }
    // Qt Test calls this by name before each test function and before each row of a data-driven
    // one, so the rule also covers warnings raised while a scene is being built.
    void init() { failOnAnyWarning(); }

    // Any item's tooltip is the design module's plain one: text that looks
    // like markup is drawn as it is written, never as rich text, and a name
    // passed through the name display shows its direction mark escaped.
    void tooltipTextIsDrawnPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asName");
        QTest::newRow("bold tags") << QStringLiteral("<b>x</b>") << false;
        QTest::newRow("a line break tag and an entity") << QStringLiteral("a<br>b &amp; <i>c</i>") << false;
        QTest::newRow("an image tag") << QStringLiteral("<img src=\"file:///etc/passwd\">") << false;
        // U+202E makes the text after it run right to left, so drawn raw this name would read as
        // invoiceexe.pdf. The row goes through the name display, which has to make the mark
        // visible instead.
        QTest::newRow("a name with a direction mark") << QStringLiteral("invoice\u202Efdp.exe") << true;
        QTest::newRow("a name that is markup") << QStringLiteral("<b>x</b>.pdf") << true;
    }
    void tooltipTextIsDrawnPlain()
    {
        QFETCH(QString, text);
        QFETCH(bool, asName);
        Scene scene(R"(MouseArea {
            property string tip
            property bool asName
            width: 120; height: 40; x: 180; y: 200
            hoverEnabled: true
            ToolTip.visible: containsMouse
            ToolTip.text: asName ? NameDisplay.text(tip) : tip })");
        // The root is checked before ready() because the properties are set first, and that needs
        // an item. Setting them from C++ also spares the texts any escaping, which quotes inside a
        // QML literal would need.
        QVERIFY2(scene.root, qPrintable(scene.error));
        scene.root->setProperty("tip", text);
        scene.root->setProperty("asName", asName);
        QVERIFY(scene.ready());
        // The item starts at (180, 200), so this first move is outside it and the next one enters
        // it. The tooltip depends on containsMouse changing, and that takes an entry, not just a
        // pointer that is already there.
        QTest::mouseMove(&scene.window, QPoint(4, 4));
        QTest::mouseMove(&scene.window, scene.centreOf(scene.root.get()));
        const QString shown = asName ? NameDisplay::text(text) : text;
        // The tooltip opens in the window's overlay, holding the text given.
        const auto drawnText = [&] { return test::shownText(&scene.window, shown); };
        // The tooltip opens some time after the pointer enters, so the lookup is repeated until it
        // finds something. It is a lambda for that reason: a pointer fetched once would stay null.
        QTRY_VERIFY(drawnText());
        QQuickItem *drawn = drawnText();
        QCOMPARE(drawn->property("textFormat").toInt(), 0); // Text.PlainText
        // As drawn: the whole written text takes its width, tags and all.
        const QFontMetricsF metrics(drawn->property("font").value<QFont>());
        // Width tells plain from rich text: read as markup, the first row would draw just the bold
        // x, far narrower than the eight characters written. The margin of 2 allows for rounding
        // between the layout and the font metrics.
        QVERIFY2(qAbs(drawn->property("contentWidth").toReal() - metrics.horizontalAdvance(shown)) < 2,
                 qPrintable(QStringLiteral("%1 drawn, %2 written").arg(drawn->property("contentWidth").toReal()).arg(metrics.horizontalAdvance(shown))));
        if (asName)
            QVERIFY(!drawn->property("text").toString().contains(QChar(0x202E)));
        // One tooltip for the whole engine, however many items use it.
        QCOMPARE(scene.engine.findChildren<QObject *>(QStringLiteral("plainToolTip")).size(), 1);
    }

    // The window's plain tooltip is put in place after its first frame: one
    // made from the style before that, by a tooltip shown early, gives way to
    // it, and the next tooltip is drawn plain.
    void plainToolTipTakesTheStylesPlace()
    {
        // The last argument keeps the plain tooltip out, which leaves the attached ToolTip to the
        // style until the test installs its own.
        Scene scene(R"(MouseArea {
            width: 120; height: 40; x: 180; y: 200
            hoverEnabled: true
            ToolTip.visible: containsMouse
            ToolTip.text: "<b>x</b>" })", {480, 360}, false);
        QVERIFY2(scene.root, qPrintable(scene.error));
        QVERIFY(scene.ready());
        // Leaves the item before entering it again, so a second call makes containsMouse change
        // and asks for the tooltip anew even though the pointer already rests on the item.
        const auto hover = [&] {
            QTest::mouseMove(&scene.window, QPoint(4, 4));
            QTest::mouseMove(&scene.window, scene.centreOf(scene.root.get()));
        };
        // The style's tooltip reads the text as markup: "x" in bold.
        hover();
        QTRY_VERIFY(test::shownText(&scene.window, QStringLiteral("<b>x</b>")));
        // At this point a tooltip is on show, yet the engine has no plain one, so what is on show
        // must be the style's.
        QVERIFY(scene.engine.findChildren<QObject *>(QStringLiteral("plainToolTip")).isEmpty());
        installPlainToolTip(scene.engine);
        // Installing removes the tooltip that is open; the plain one does not appear in its place
        // by itself. The next hover brings it up, and waiting here first keeps that hover from
        // finding the old one.
        QTRY_VERIFY(!test::shownText(&scene.window, QStringLiteral("<b>x</b>")));
        hover();
        QTRY_VERIFY(test::shownText(&scene.window, QStringLiteral("<b>x</b>")));
        QQuickItem *drawn = test::shownText(&scene.window, QStringLiteral("<b>x</b>"));
        // The text is the same in both tooltips, so the object name is what tells that this one
        // comes from the design module.
        QCOMPARE(drawn->objectName(), QStringLiteral("plainToolTipText"));
        QCOMPARE(drawn->property("textFormat").toInt(), 0); // Text.PlainText
        // Installing again keeps the one made.
        installPlainToolTip(scene.engine);
        QCOMPARE(scene.engine.findChildren<QObject *>(QStringLiteral("plainToolTip")).size(), 1);
    }

    // Each row puts a control into several of its states side by side. There is nothing to
    // compare: a row fails if the snippet does not load, if the grab is empty or if a warning is
    // printed on the way.
    void controlLoadsAndDrawsWithoutWarnings_data()
    {
        QTest::addColumn<QByteArray>("qml");
        // The third surface holds a 90 by 90 rectangle in a 60 by 40 frame, so that clipping of
        // oversized content is exercised too.
        QTest::newRow("surface, every depth") << QByteArray(R"(Row {
            GlassSurface { width: 60; height: 40; depth: Design.AppChrome }
            GlassSurface { width: 60; height: 40; depth: Design.Card; increasedContrast: true }
            GlassSurface { width: 60; height: 40; depth: Design.Control; Rectangle { width: 90; height: 90; color: "red" } }
            GlassSurface { width: 60; height: 40; depth: Design.Overlay } })");
        QTest::newRow("section labels") << QByteArray(R"(Column {
            SectionLabel { label: "Folders" } SectionLabel { label: "Rules"; isHighlighted: true; increasedContrast: true } })");
        QTest::newRow("buttons, every style and state") << QByteArray(R"(Flow { width: 400
            GlassButton { label: "Go"; symbol: "arrow.up.right" }
            GlassButton { label: "Later"; style: GlassButton.Style.Secondary; hoverLook: true }
            GlassButton { label: "Delete"; style: GlassButton.Style.Destructive; down: true }
            GlassButton { label: "Off"; disabled: true } })");
        QTest::newRow("toggles") << QByteArray(R"(Row {
            GlassToggle { isOn: true } GlassToggle { isOn: false; increasedContrast: true } })");
        // The limited fields cover two counter states: nine characters of ten are at 90 %, where
        // the counter warns, and fifteen of ten are over the limit, where it shows the error
        // colour.
        QTest::newRow("text inputs") << QByteArray(R"(Column { width: 300
            GlassInput { width: 300; placeholder: "Name" }
            GlassInput { width: 300; text: "Nine ch.."; characterLimit: 10; increasedContrast: true }
            GlassInput { width: 300; text: "Longer than ten"; characterLimit: 10 }
            GlassInput { width: 300; isMultiline: true; lineLimit: 4; text: "one\ntwo" } })");
        QTest::newRow("navigation items") << QByteArray(R"(Column { width: 220
            GlassNavItem { width: 220; symbol: "QuimoSF"; label: "Chat"; isActive: true }
            GlassNavItem { width: 220; symbol: "folder"; label: "Folders"; hoverLook: true }
            GlassNavItem { width: 220; symbol: "gearshape"; label: "Settings" } })");
        QTest::newRow("segmented control") << QByteArray(R"(GlassSegmentedControl {
            width: 320; options: ["Voice", "Typing", "Both"]; selection: "Typing"; labels: o => o.toUpperCase() })");
        QTest::newRow("sheet, shown") << QByteArray(R"(Item { width: 480; height: 300
            GlassSheet { anchors.fill: parent; isPresented: true
                content: Component { Item { implicitHeight: 80; Text { text: "Inside"; color: "white" } } } } })");
        // The three inputs have no limit, room left under a limit of ten, and a list that is full
        // at two of two. The last hides its text field, as tagInputByKeyboard() describes.
        QTest::newRow("tag inputs") << QByteArray(R"(Column { width: 300
            TagInput { width: 300; placeholder: "Extensions" }
            TagInput { width: 300; tags: ["pdf", "docx", "a long keyword"]; limit: 10; increasedContrast: true }
            TagInput { width: 300; tags: ["a", "b"]; limit: 2; isMono: true; normalize: t => t.toLowerCase() } })");
        QTest::newRow("help links") << QByteArray(R"(Row {
            HelpGuideLink {} HelpGuideLink { compact: true; increasedContrast: true } HelpGuideLink { hoverLook: true } })");
        QTest::newRow("file-manager integration row") << QByteArray(R"(FileManagerIntegrationRow { width: 420 })");
        QTest::newRow("dismissal") << QByteArray(R"(Item { TextFieldDismissal {} })");
    }

    void controlLoadsAndDrawsWithoutWarnings()
    {
        QFETCH(QByteArray, qml);
        // Declared ahead of the scene, so it is in place while the controls load and is taken down
        // only after they have been destroyed.
        test::TempHome home;
        Scene scene(qml);
        QVERIFY2(scene.root, qPrintable(scene.error));
        QVERIFY(scene.ready());
        // Grabbing forces a complete render, which brings out warnings that arise when an item is
        // drawn and not when it is created.
        QVERIFY(!scene.window.grabWindow().isNull());
    }

    // The screen log writes a change once, with the first frame drawn
    // after it was asked for, and only the last of the changes asked for
    // before that frame; a frame with nothing asked for writes nothing.
    void screenLogWritesTheFrameThatShowsAChange()
    {
        Scene scene(R"(Item { width: 100; height: 60
                              ScreenLog { objectName: "log"; component: "Probe" }
                              Rectangle { objectName: "box"; width: 40; height: 40; color: "red" } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        // Counts the frames that reach the screen, so the last part of the test can tell that new
        // frames really were drawn.
        QSignalSpy drawn(&scene.window, &QQuickWindow::frameSwapped);
        QQuickItem *box = scene.item("box");
        test::LogCapture log;
        // Both requests are made without returning to the event loop, so they fall before the same
        // frame. The second replaces the first, which is why the log holds one line reading
        // "second".
        QMetaObject::invokeMethod(scene.item("log"), "onNextFrame", Q_ARG(QString, QStringLiteral("first")));
        QMetaObject::invokeMethod(scene.item("log"), "onNextFrame", Q_ARG(QString, QStringLiteral("second")));
        // Nothing may be written straight from the call: the line stands for a frame that has been
        // drawn, and none has been since the request.
        QCOMPARE(log.count(QStringLiteral("Probe: on screen:")), 0);
        QTRY_COMPARE(log.count(QStringLiteral("Probe: on screen:")), 1);
        QVERIFY(log.contains(QStringLiteral("[Quimo] Probe: on screen: second")));
        // More frames, nothing more asked for: nothing more written.
        const qsizetype frames = drawn.size();
        // The scene graph draws only when something changes, so the box is moved to get a frame.
        // Each move is followed by a wait for its own frame; two moves in a row could be shown by
        // one.
        box->setX(30);
        QTRY_VERIFY(drawn.size() > frames);
        box->setX(10);
        QTRY_VERIFY(drawn.size() > frames + 1);
        QCOMPARE(log.count(QStringLiteral("Probe: on screen:")), 1);
    }

    // The warm-up draws each typeface in a frame of its own, in its own
    // face, where it cannot be seen, and lets go of its text once all are
    // drawn.
    void typeWarmUpDrawsEachFaceOnce()
    {
        Scene scene(R"(Rectangle { width: 100; height: 60; color: "black"
                                   TypeWarmUp { objectName: "warm"; needed: true } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *warm = scene.item("warm");
        const QVariantList faces = warm->property("faces").toList();
        // Guards the rest of the test: with an empty list the loop over the faces would check
        // nothing and still pass.
        QVERIFY(faces.size() > 5);
        // Finds whichever text item exists under the warm-up at the moment, or null. It is looked
        // up afresh at each use because the text comes and goes while the warm-up runs.
        const auto text = [&]() -> QQuickItem * {
            for (QQuickItem *item : warm->findChildren<QQuickItem *>())
                if (item->inherits("QQuickText"))
                    return item;
            return nullptr;
        };
        // The face each frame drew, as it reached the screen.
        QList<int> drawn;
        QImage seen;
        // Runs after each frame. With the warm-up as its context object the connection ends when
        // that item is destroyed. A check that fails in here leaves only the lambda, but the test
        // is still marked as failed.
        connect(&scene.window, &QQuickWindow::frameSwapped, warm, [&] {
            const int face = warm->property("face").toInt();
            // An index outside the list means that no face is being drawn: before the start, or
            // after the end, when it equals the number of faces. Such frames are recorded too, but
            // the final count looks at valid indices only.
            if (face >= 0 && face < faces.size()) {
                QQuickItem *shown = text();
                QVERIFY(shown);
                QCOMPARE(shown->property("font").value<QFont>(), faces.at(face).value<QFont>());
            }
            drawn << face;
        });
        warm->setProperty("running", true);
        QVERIFY(!text()); // nothing before a frame has passed
        // The index moves on by itself from frame to frame and stops one past the last face, so
        // this value is the sign that the warm-up has finished.
        QTRY_COMPARE(warm->property("face").toInt(), faces.size());
        QVERIFY(!text());
        // Exactly one frame per face: 0 would mean a face that was skipped, 2 a frame that warmed
        // up nothing new.
        for (int face = 0; face < faces.size(); ++face)
            QCOMPARE(drawn.count(face), 1);
        seen = scene.window.grabWindow();
        QCOMPARE(seen.pixelColor(0, 0), QColor(Qt::black));
    }

    // The sampled point (50, 30) is the middle of the surface and lies within the red rectangle,
    // which spans 20 to 80 across and 10 to 50 down. Loose bounds are used instead of pure red, so
    // a slight tint over the content does not fail the test.
    void surfaceShowsItsContent()
    {
        Scene scene(R"(GlassSurface { width: 100; height: 60; depth: Design.Control
                                      Rectangle { x: 20; y: 10; width: 60; height: 40; color: "red" } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        const QImage image = scene.window.grabWindow();
        const QColor centre = image.pixelColor(QPoint(50, 30) * image.devicePixelRatio());
        QVERIFY2(centre.red() > 200 && centre.green() < 60, qPrintable(centre.name()));
    }

    // A surface told that its content keeps clear of its corners clips that
    // content with the plain rectangle, and the picture is the same as with
    // the rounded clip; content reaching into the corners shows the difference.
    void plainClipMatchesRoundedClipAwayFromCorners_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("same");
        // This band leaves the surface at the left and right, but only between 20 and 40 down,
        // where the edges are straight. Both kinds of clip cut it the same way there.
        QTest::newRow("band wider than the surface")
            << QByteArray(R"(Rectangle { x: -30; y: 20; width: 160; height: 20; color: "red" })") << true;
        QTest::newRow("inset block") << QByteArray(R"(Rectangle { x: 20; y: 18; width: 60; height: 24; color: "red" })")
                                     << true;
        QTest::newRow("into the corners") << QByteArray(R"(Rectangle { width: 100; height: 60; color: "red" })")
                                          << false;
    }
    void plainClipMatchesRoundedClipAwayFromCorners()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, same);
        // The two surfaces get the same content and depth and differ in roundedClip alone, so a
        // difference between their pictures can only come from the clip.
        Scene scene("Row { spacing: 20\n"
                    "GlassSurface { objectName: \"rounded\"; width: 100; height: 60; depth: Design.Card\n" + content + " }\n"
                    "GlassSurface { objectName: \"plain\"; width: 100; height: 60; depth: Design.Card; roundedClip: false\n"
                    + content + " } }");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        const auto [rounded, plain] = scene.pictures("rounded", "plain");
        const int differing = differingPixels(rounded, plain);
        // Without shaders (the software renderer) every surface clips with
        // the plain rectangle.
        const auto api = scene.window.rendererInterface()->graphicsApi();
        // With a shader-based renderer the pictures must match just where the row says so. With
        // the software renderer the right side is true for each row, so even content that fills
        // the corners has to look the same on both surfaces.
        QCOMPARE(differing == 0, same || !QSGRendererInterface::isApiRhiBased(api));
    }

    // A surface told the opaque colour around it cuts its content at the
    // rounded corners by drawing that colour over them (the window-wide
    // surface, which an offscreen mask would have drawn twice every frame):
    // outside the corner's arc the surround shows, along the straight edges
    // and inside the content does.
    void surroundCutsTheCorners_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Points are given in the surface's own coordinates. A card's corner has a radius of 16,
        // so the arc at the top left is centred on (16, 16): (2, 2) lies about 19 away and is cut
        // off, while (20, 2) is past the arc on the straight edge.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("surround");
        const QByteArray filling = R"(Rectangle { width: 100; height: 60; color: "red" })";
        // Reaches 10 past the surface on each side, to show that the corners are cut and the edges
        // kept when the content does not end at the frame.
        const QByteArray spilling = R"(Rectangle { x: -10; y: -10; width: 120; height: 80; color: "red" })";
        QTest::newRow("top left corner") << filling << QPoint(2, 2) << true;
        QTest::newRow("bottom right corner") << filling << QPoint(97, 57) << true;
        QTest::newRow("corner, content past the edges") << spilling << QPoint(97, 2) << true;
        QTest::newRow("top edge beside the arc") << filling << QPoint(20, 2) << false;
        QTest::newRow("left edge, content past it") << spilling << QPoint(2, 30) << false;
        QTest::newRow("inside") << filling << QPoint(50, 30) << false;
    }
    void surroundCutsTheCorners()
    {
        QFETCH(QByteArray, content);
        QFETCH(QPoint, point);
        QFETCH(bool, surround);
        // The surface sits at (20, 20) on a rectangle of the same colour as its surround, as the
        // painted corners are meant to blend into what lies around them.
        Scene scene("Rectangle { width: 140; height: 100; color: \"#161618\"\n"
                    "GlassSurface { objectName: \"surface\"; x: 20; y: 20; width: 100; height: 60; depth: Design.Card\n"
                    "surround: \"#161618\"\n" + content + " } }");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        const QImage image = scene.window.grabWindow().convertToFormat(QImage::Format_ARGB32);
        // Adds the surface's offset in the window and then scales to device pixels, in that order,
        // since both the point and the offset are logical units.
        const QColor seen = image.pixelColor((point + QPoint(20, 20)) * image.devicePixelRatio());
        // The two outcomes are far apart: the surround has red 0x16 and blue 0x18, the content is
        // pure red with no blue. Two levels of tolerance therefore cannot confuse them.
        if (surround)
            QVERIFY2(std::abs(seen.red() - 0x16) <= 2 && std::abs(seen.blue() - 0x18) <= 2, qPrintable(seen.name()));
        else
            QVERIFY2(seen.red() > 200 && seen.green() < 60, qPrintable(seen.name()));
    }

    // A surface told its opaque backdrop draws its faint white already laid
    // onto it: the same pixels as the blended fill, whatever its depth. (Text
    // on it may differ at its edges, drawn onto an opaque fill.)
    void backdropFillLooksLikeTheBlendedOne_data()
    {
        QTest::addColumn<QByteArray>("depth");
        QTest::newRow("card") << QByteArray("Design.Card");
        QTest::newRow("window chrome") << QByteArray("Design.AppChrome");
    }
    void backdropFillLooksLikeTheBlendedOne()
    {
        QFETCH(QByteArray, depth);
        const QByteArray surface = "width: 100; height: 60; depth: " + depth;
        // Both surfaces lie on rectangles of the same colour. The first blends its translucent
        // fill over that colour while drawing, the second is told the colour and mixes it in
        // beforehand.
        Scene scene("Row { spacing: 20\n"
                    "Rectangle { width: 100; height: 60; color: \"#161618\"\n"
                    "GlassSurface { objectName: \"blended\"; " + surface + " } }\n"
                    "Rectangle { width: 100; height: 60; color: \"#161618\"\n"
                    "GlassSurface { objectName: \"opaque\"; backdrop: \"#161618\"; " + surface + " } } }");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        const auto [blended, opaque] = scene.pictures("blended", "opaque");
        // differingPixels() reads both pictures over the size of the first, so equal sizes have to
        // be established before it is called.
        QCOMPARE(opaque.size(), blended.size());
        const int differing = differingPixels(blended, opaque);
        QCOMPARE(differing, 0);
    }

    // A surface whose fill is the colour beneath it (the window's, made the
    // fill) draws the same pixels as one that draws its fill over the window
    // colour, corners and content included.
    void fillBeneathLooksLikeTheDrawnOne()
    {
        // The settings common to both surfaces are kept in one string, so the pair can differ only
        // in where the fill is drawn.
        const QByteArray surface = R"(width: 100; height: 60; depth: Design.AppChrome; backdrop: "#161618"; surround: "#161618")";
        const QByteArray content = R"(Rectangle { x: 30; y: 20; width: 40; height: 20; color: "red" })";
        // In the second half the rectangle underneath takes its colour from the surface's own fill
        // property, and the surface is told that the fill is already there. The binding refers to
        // a child declared further down, which QML resolves by id.
        Scene scene("Row { spacing: 20\n"
                    "Rectangle { width: 100; height: 60; color: \"#161618\"\n"
                    "GlassSurface { objectName: \"drawn\"; " + surface + "\n" + content + " } }\n"
                    "Rectangle { width: 100; height: 60; color: beneath.fill\n"
                    "GlassSurface { id: beneath; objectName: \"beneath\"; filledBeneath: true; " + surface + "\n" + content + " } } }");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        const auto [drawn, beneath] = scene.pictures("drawn", "beneath");
        QCOMPARE(beneath.size(), drawn.size());
        QCOMPARE(differingPixels(drawn, beneath), 0);
        // The corner shows the colour around the surface, the middle the fill.
        const QColor corner = beneath.pixelColor(0, 0);
        // Sampled four pixels below the top edge at mid width: clear of the rounded corners and
        // above the red block, which starts 20 down.
        const QColor middle = beneath.pixelColor(beneath.width() / 2, 4);
        // Comparing the two pictures alone would also pass if neither showed a fill. So the corner
        // must be exactly the surround's red of 0x16 and the middle lighter than that, which takes
        // the white laid onto it.
        QVERIFY2(corner.red() == 0x16 && middle.red() > 0x16, qPrintable(corner.name() + ' ' + middle.name()));
    }

    // Pins the sizes that layouts and pointers depend on. Most are lower bounds, so the controls
    // may grow with the font, while the switch's track is fixed at 40 by 22 even though its toggle
    // is given a width of 200.
    void controlGeometry()
    {
        Scene scene(R"(Column {
            GlassToggle { objectName: "toggle"; width: 200 }
            GlassButton { objectName: "button"; label: "" }
            HelpGuideLink { objectName: "compact"; compact: true }
            HelpGuideLink { objectName: "full" }
            GlassInput { objectName: "editor"; width: 200; isMultiline: true }
            GlassInput { objectName: "plain"; width: 200 } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        // The switch keeps its size whatever its row offers.
        auto *track = scene.item("toggle")->findChild<QQuickItem *>("track");
        QVERIFY(track);
        QCOMPARE(track->width(), 40.0);
        QCOMPARE(track->height(), 22.0);
        // The button has an empty label, so its size here comes from the minimum and not from its
        // content.
        QVERIFY(scene.item("button")->width() >= 44 && scene.item("button")->height() >= 44);
        QVERIFY(scene.item("compact")->width() >= 28 && scene.item("compact")->height() >= 28);
        QVERIFY(scene.item("full")->height() >= 44);
        QVERIFY(scene.item("full")->width() > scene.item("compact")->width());
        QVERIFY(scene.item("editor")->height() >= 60);
        // Without a limit there is no counter: the field is all there is.
        QVERIFY(scene.item("plain")->height() < 40);
    }

    // A button given less width than its label asks for (a narrow column)
    // keeps its symbol and label inside itself, the label wrapped; given
    // room, the label stays on one line.
    void buttonKeepsItsLabelInside_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wrapped");
        // The narrow width is below what the symbol and label need on one line and the wide one is
        // above it, so the two rows fall on either side of the wrapping point.
        QTest::newRow("the column at the smallest window") << 146 << true;
        QTest::newRow("room to spare") << 320 << false;
    }
    void buttonKeepsItsLabelInside()
    {
        QFETCH(int, width);
        QFETCH(bool, wrapped);
        Scene scene(QStringLiteral("Column { GlassButton { objectName: \"button\"; width: %1; "
                                   "label: \"Design with the assistant\"; symbol: \"sparkles\" } }")
                        .arg(width)
                        .toUtf8());
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *button = scene.item("button");
        auto *label = button->findChild<QQuickItem *>(QStringLiteral("buttonLabel"));
        QVERIFY(label);
        QQuickItem *symbol = nullptr;
        // The symbol has no name to look for, so it is taken to be the label's visible sibling. If
        // there are several, the last one wins; another visible item added beside the label would
        // change what this test measures.
        for (QQuickItem *sibling : label->parentItem()->childItems())
            if (sibling != label && sibling->isVisible())
                symbol = sibling;
        QVERIFY(symbol);
        // Button and parts are compared in scene coordinates, because the parts sit in a nested
        // item whose own coordinates do not start at the button's corner.
        const QRectF frame = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        for (QQuickItem *part : {symbol, label}) {
            const QRectF r = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
            QVERIFY2(frame.contains(r), qPrintable(QStringLiteral("%1 runs out of the button").arg(part == label ? "the label" : "the symbol")));
        }
        // The label has to take the lines it needs and also show its whole text: wrapping that
        // ended in an ellipsis would keep it inside the button, but fails the next check.
        QCOMPARE(label->property("lineCount").toInt() > 1, wrapped);
        QVERIFY(!label->property("truncated").toBool());
    }

    void characterLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("kept");
        // The samples separate characters as a reader sees them from UTF-16 units: the accented
        // letter is 2 units, each flag 4, and the family 11, made of four emoji of 2 units and
        // three joiners. Each counts as one.
        const QString accented = QStringLiteral("e\u0301");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        const QString france = QStringLiteral("\U0001F1EB\U0001F1F7"), germany = QStringLiteral("\U0001F1E9\U0001F1EA");
        QTest::newRow("one over") << "abcdefghijk" << 10 << 11 << "abcdefghij";
        QTest::newRow("exactly the limit") << "abcdefghij" << 10 << 10 << "abcdefghij";
        QTest::newRow("combining accent is one character") << accented.repeated(3) + "x" << 3 << 4 << accented.repeated(3);
        QTest::newRow("family emoji is one character") << family + "ab" << 1 << 3 << family;
        // Four regional indicators in a row have to be paired from the start: the first two form
        // one flag and the next two another, giving a count of 2.
        QTest::newRow("flag is one character") << france + germany << 1 << 2 << france;
        QTest::newRow("never cuts inside a character") << "ab" + family << 3 << 3 << "ab" + family;
        // A limit of zero is a real limit that keeps nothing; it does not mean unlimited.
        QTest::newRow("limit zero keeps nothing") << "abc" << 0 << 3 << "";
        QTest::newRow("empty") << "" << 5 << 0 << "";
    }

    // The two functions have to agree on what a character is. If counting and cutting used
    // different units, a text cut to the limit could still be counted as over it.
    void characterLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, count);
        QFETCH(QString, kept);
        QCOMPARE(TextLength::characterCount(text), count);
        QCOMPARE(TextLength::firstCharacters(text, limit), kept);
    }

    // An edit past the limit keeps what it removed removed and cuts what it
    // inserted to the room left, wherever in the text it was made.
    void editPastTheLimit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept");
        // The cursor is a position in UTF-16 units, unlike the limit: after five emoji it stands
        // at 10, because each takes two units.
        QTest::addColumn<int>("cursor");
        const QString accented = QStringLiteral("e\u0301");
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("within the limit") << "abc" << "abcd" << 5 << "abcd" << 4;
        QTest::newRow("key at the end dropped") << "abcde" << "abcdeX" << 5 << "abcde" << 5;
        QTest::newRow("key in the middle dropped") << "abcde" << "abXcde" << 5 << "abcde" << 2;
        QTest::newRow("key at the start dropped") << "abcde" << "Xabcde" << 5 << "abcde" << 0;
        // The edit removes nothing, so three characters stay and two places are left of the five:
        // XYZ is cut to XY. The cursor ends behind the part that was kept, at 1 + 2 = 3.
        QTest::newRow("paste cut to the room left") << "abc" << "aXYZbc" << 5 << "aXYbc" << 3;
        // Replacing bcd leaves a and e, so three of the four pasted characters fit, and the cursor
        // lands at 1 + 3 = 4. The room is worked out after the removal, not from the length before
        // the edit.
        QTest::newRow("selection replaced by a longer paste") << "abcde" << "aWXYZe" << 5 << "aWXYe" << 4;
        // Text that is already too long is not cut down to the limit. There is no room, so an
        // insertion is dropped whole, while a deletion goes through even though the six characters
        // left still exceed five.
        QTest::newRow("text over an older limit, key dropped") << "abcdefg" << "abcdefgX" << 5 << "abcdefg" << 7;
        QTest::newRow("text over an older limit, deletion kept") << "abcdefg" << "abcdfg" << 5 << "abcdfg" << 4;
        QTest::newRow("emoji counted as one") << emoji.repeated(4) << emoji.repeated(5) << 5 << emoji.repeated(5) << 10;
        QTest::newRow("emoji past the limit dropped") << emoji.repeated(5) << emoji.repeated(6) << 5 << emoji.repeated(5) << 10;
        QTest::newRow("accent past the limit dropped") << accented.repeated(5) << accented.repeated(5) + "e"
                                                       << 5 << accented.repeated(5) << 10;
    }

    void editPastTheLimit()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, limit);
        QFETCH(QString, kept);
        QFETCH(int, cursor);
        // Takes only the text before and after, with no position for the edit: what was removed
        // and inserted is worked out by comparing the two.
        const TextLength::FittedEdit fitted = TextLength::fitEdit(before, after, limit);
        QCOMPARE(fitted.text, kept);
        QCOMPARE(int(fitted.cursor), cursor);
    }

    // The rows place the thresholds: the error colour from the limit upwards, the warning at 90 %,
    // and the faint colour still at 80 %. With a limit of five no count falls between, so the
    // counter goes from faint at 4 straight to the error colour at 5.
    void counterColour_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QColor>("colour");
        const QColor error = DesignColor::fromHex("#FF453A"), warning = DesignColor::fromHex("#F97316");
        const QColor faint = QColor::fromRgbF(1, 1, 1, 0.2f);
        QTest::newRow("at the limit") << 10 << 10 << error;
        QTest::newRow("over the limit") << 11 << 10 << error;
        QTest::newRow("90 %") << 9 << 10 << warning;
        QTest::newRow("80 %") << 8 << 10 << faint;
        QTest::newRow("5 of 5") << 5 << 5 << error;
        QTest::newRow("4 of 5") << 4 << 5 << faint;
        // Zero of zero would satisfy a plain test for having reached the limit, and would give no
        // meaningful percentage. An empty field is expected to stay faint.
        QTest::newRow("limit zero, empty") << 0 << 0 << faint;
    }

    void counterColour()
    {
        QFETCH(int, count);
        QFETCH(int, limit);
        QFETCH(QColor, colour);
        QCOMPARE(TextLength::counterColor(count, limit), colour);
    }

    void inputCutsWhatIsTyped_data()
    {
        QTest::addColumn<bool>("multiline");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("eleventh character") << false << "123456789" << "ab" << "123456789a";
        // The text is sent key by key, so these sixteen letters are sixteen edits: the first ten
        // fill the field and each of the other six is dropped as it arrives.
        QTest::newRow("long paste keeps its start") << false << "" << "abcdefghijklmnop" << "abcdefghij";
        QTest::newRow("editor, eleventh character") << true << "123456789" << "ab" << "123456789a";
        QTest::newRow("under the limit untouched") << false << "" << "abc" << "abc";
    }

    // Runs the limit through the real field, one-line and multi-line, and not just through
    // TextLength. The text and the last value reported to the owner have to be the same, so the
    // owner never ends up with a character that the field has dropped.
    void inputCutsWhatIsTyped()
    {
        QFETCH(bool, multiline);
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Both placeholders are filled by one arg() call, so an initial text that itself contained
        // a percent sign and a digit would not be substituted again.
        Scene scene(QStringLiteral(R"(GlassInput { width: 300; characterLimit: 10; isMultiline: %1; text: "%2"
                                      property string reported: ""; onEdited: t => reported = t })")
                        .arg(multiline ? "true" : "false", initial)
                        .toUtf8());
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QMetaObject::invokeMethod(scene.root.get(), "focusField");
        // Keys sent before the field is being edited would go elsewhere, so the test waits for
        // that state and does not assume that focusField() takes effect at once.
        QTRY_VERIFY(scene.root->property("editing").toBool());
        typeText(&scene.window, typed);
        QCOMPARE(scene.root->property("text").toString(), expected);
        QCOMPARE(scene.root->property("reported").toString(), expected);
    }

    // A text set by the owner may exceed the limit, here 21 characters against 10, and is shown
    // and counted in full. After the Backspace it still has 20, which shows that a deletion does
    // not set off a cut to the limit.
    void inputLeavesLongTextAloneUntilEdited()
    {
        Scene scene(R"(GlassInput { width: 300; characterLimit: 10; text: "Longer than the limit" })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QCOMPARE(scene.root->property("text").toString(), QStringLiteral("Longer than the limit"));
        QCOMPARE(scene.root->property("count").toInt(), 21);
        // A key typed into it is dropped rather than cutting the text to the
        // limit; a deletion is an edit like any other.
        QMetaObject::invokeMethod(scene.root.get(), "focusField");
        QTRY_VERIFY(scene.root->property("editing").toBool());
        typeText(&scene.window, "x");
        QCOMPARE(scene.root->property("text").toString(), QStringLiteral("Longer than the limit"));
        QTest::keyClick(&scene.window, Qt::Key_Backspace);
        QCOMPARE(scene.root->property("text").toString(), QStringLiteral("Longer than the limi"));
    }

    // A key typed in the middle of a full field is dropped there: the text
    // and the cursor stay, and the next key typed after moving lands.
    void inputAtTheLimitDropsKeysInPlace()
    {
        Scene scene(R"(GlassInput { width: 300; characterLimit: 5; text: "abcde" })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QMetaObject::invokeMethod(scene.root.get(), "focusField");
        QTRY_VERIFY(scene.root->property("editing").toBool());
        // Two steps left put the cursor between c and d. The result depends on it staying there
        // while X, Y and Z are dropped: the Backspace then removes c and Q takes its place. A
        // cursor that jumped to the end would give abcdQ.
        QTest::keyClick(&scene.window, Qt::Key_Left);
        QTest::keyClick(&scene.window, Qt::Key_Left);
        typeText(&scene.window, "XYZ");
        QCOMPARE(scene.root->property("text").toString(), QStringLiteral("abcde"));
        QTest::keyClick(&scene.window, Qt::Key_Backspace);
        typeText(&scene.window, "Q");
        QCOMPARE(scene.root->property("text").toString(), QStringLiteral("abQde"));
    }

    void tagEditing_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("lowerCase");
        QTest::addColumn<QStringList>("initial");
        // Each step is one call or keystroke in a small text language which tagEditing()
        // interprets; an unknown step is ignored without an error, so spell new ones exactly.
        QTest::addColumn<QStringList>("steps"); // "type:<text>", "return", "backspace", "remove:<tag>"
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("input");
        // The index of the pill picked by Backspace, or -1 for none. A limit of -1 likewise stands
        // for no limit.
        QTest::addColumn<int>("marked");
        const QStringList none;
        QTest::newRow("comma adds the piece before it") << -1 << false << none << QStringList{"type:pdf,"}
                                                       << QStringList{"pdf"} << "" << -1;
        // An edit that contains a comma is taken apart completely: c becomes a tag although no
        // comma follows it, and the empty piece between the two commas is skipped. Without a comma
        // the text stays in the field, as the row with "pd" shows.
        QTest::newRow("paste of a, b,,c") << -1 << false << none << QStringList{"type:a, b,,c"}
                                         << QStringList{"a", "b", "c"} << "" << -1;
        QTest::newRow("spaces, an empty piece and a trailing comma") << -1 << false << none << QStringList{"type: a , ,\tb ,"}
                                                                    << QStringList{"a", "b"} << "" << -1;
        QTest::newRow("text before a comma stays until the comma") << -1 << false << none << QStringList{"type:pd"}
                                                                  << none << "pd" << -1;
        QTest::newRow("return adds the trimmed text") << -1 << false << none << QStringList{"type:  pdf\t", "return"}
                                                     << QStringList{"pdf"} << "" << -1;
        // Trimming leaves nothing to add, and the spaces stay in the field. A duplicate or a full
        // list behaves differently: there Return clears the field although no tag was added.
        QTest::newRow("return on spaces keeps them") << -1 << false << none << QStringList{"type:   ", "return"}
                                                    << none << "   " << -1;
        QTest::newRow("return on a duplicate clears the field") << -1 << false << QStringList{"pdf"}
                                                               << QStringList{"type:pdf", "return"} << QStringList{"pdf"} << "" << -1;
        QTest::newRow("duplicates are case-sensitive") << -1 << false << QStringList{"pdf"} << QStringList{"type:PDF,pdf,"}
                                                      << QStringList{"pdf", "PDF"} << "" << -1;
        QTest::newRow("normaliser sees the duplicate") << -1 << true << QStringList{"pdf"} << QStringList{"type:PDF", "return"}
                                                      << QStringList{"pdf"} << "" << -1;
        QTest::newRow("normaliser shapes what is stored") << -1 << true << none << QStringList{"type:Tax, TAX, Bank"}
                                                         << QStringList{"tax", "bank"} << "" << -1;
        // The pieces are taken in order until the list is full, and the rest is discarded: c and d
        // do not stay behind in the field.
        QTest::newRow("limit drops the pieces beyond it") << 2 << false << none << QStringList{"type:a,b,c,d"}
                                                         << QStringList{"a", "b"} << "" << -1;
        QTest::newRow("a full list takes nothing on return") << 1 << false << QStringList{"a"} << QStringList{"type:b", "return"}
                                                            << QStringList{"a"} << "" << -1;
        // The first Backspace only marks: the tags are unchanged and the marked index is 1, the
        // last of two. The removal takes a second press, so a key held a moment too long after
        // clearing the text does not take a tag at once.
        QTest::newRow("backspace in the empty field picks the last pill") << -1 << false << QStringList{"a", "b"}
                                                                         << QStringList{"backspace"} << QStringList{"a", "b"} << "" << 1;
        QTest::newRow("a second backspace removes it") << -1 << false << QStringList{"a", "b"} << QStringList{"backspace", "backspace"}
                                                      << QStringList{"a"} << "" << -1;
        QTest::newRow("backspace over text deletes text, not pills") << -1 << false << QStringList{"a"}
                                                                    << QStringList{"type:xy", "backspace"} << QStringList{"a"} << "x" << -1;
        QTest::newRow("typing lets go of the picked pill") << -1 << false << QStringList{"a", "b"} << QStringList{"backspace", "type:c"}
                                                          << QStringList{"a", "b"} << "c" << -1;
        QTest::newRow("remove") << -1 << false << QStringList{"a", "b", "c"} << QStringList{"remove:b"}
                               << QStringList{"a", "c"} << "" << -1;
        QTest::newRow("a removal makes room again") << 2 << false << QStringList{"a", "b"} << QStringList{"remove:a", "type:c,"}
                                                   << QStringList{"b", "c"} << "" << -1;
    }

    // Plays the part of the text field against the bare model, without QML, so the editing rules
    // can be checked apart from focus and key handling.
    void tagEditing()
    {
        QFETCH(int, limit);
        QFETCH(bool, lowerCase);
        QFETCH(QStringList, initial);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, tags);
        QFETCH(QString, input);
        QFETCH(int, marked);
        TagInputModel model;
        // The limit and the initial tags are in place before the normaliser, so the initial tags
        // are given in the form they should have and only later edits are shaped.
        model.setLimit(limit);
        model.setTags(initial);
        if (lowerCase)
            model.setNormalizer([](const QString &t) { return t.toLower(); });
        for (const QString &step : steps) {
            if (step.startsWith("type:")) {
                // The model expects the whole content of the field after an edit, not just what
                // was added, so the typed part is appended to the current input first. mid(5)
                // skips "type:".
                model.textEdited(model.inputText() + step.mid(5));
            } else if (step == "return") {
                model.commit();
            } else if (step == "backspace") {
                // backspace() returns true if the model used the key for a pill. If it returns
                // false, the key belongs to the text field, which would delete one character and
                // report the rest as an edit; that is imitated here.
                if (!model.backspace() && !model.inputText().isEmpty()) // the field deletes a character itself
                    model.textEdited(model.inputText().chopped(1));
            } else if (step.startsWith("remove:")) {
                model.remove(step.mid(7));
            }
        }
        QCOMPARE(model.tags(), tags);
        QCOMPARE(model.inputText(), input);
        QCOMPARE(model.markedIndex(), marked);
        // Derived from the row itself: a negative limit is never full, and otherwise the list is
        // full once it has as many tags as the limit.
        QCOMPARE(model.full(), limit >= 0 && tags.size() >= limit);
    }

    // Setting the tags from outside must not raise the edit signal. An owner that stores what it
    // is told and sets it back would otherwise be answered with a report of its own change. A
    // typed tag is reported once, with the whole list and not just the new entry.
    void ownerChangesAreNotReportedAsEdits()
    {
        TagInputModel model;
        QSignalSpy edits(&model, &TagInputModel::tagsEdited);
        model.setTags({"a"});
        QCOMPARE(edits.count(), 0);
        model.textEdited("b,");
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.last().first().toStringList(), (QStringList{"a", "b"}));
    }

    void tagInputByKeyboard()
    {
        Scene scene(R"(TagInput { width: 300; limit: 3; normalize: t => t.toLowerCase()
                                  property var reported: []; onTagsEdited: list => reported = list })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QMetaObject::invokeMethod(scene.root.get(), "focusField");
        QTRY_VERIFY(scene.root->property("editing").toBool());
        // Sent as single keys, the first comma adds a, the second adds b without its leading
        // space, and the third finds an empty piece and adds nothing. The third tag comes from
        // Return instead.
        typeText(&scene.window, "A, b,,");
        typeText(&scene.window, "pdf");
        QTest::keyClick(&scene.window, Qt::Key_Return);
        QCOMPARE(scene.root->property("tags").toStringList(), (QStringList{"a", "b", "pdf"}));
        QCOMPARE(scene.root->property("reported").toStringList(), (QStringList{"a", "b", "pdf"}));
        // At the limit the field goes away, and comes back after a removal.
        auto *model = qvariant_cast<TagInputModel *>(scene.root->property("model"));
        QVERIFY(model && model->full());
        QTest::keyClick(&scene.window, Qt::Key_Backspace);
        QTest::keyClick(&scene.window, Qt::Key_Backspace);
        QCOMPARE(scene.root->property("tags").toStringList(), (QStringList{"a", "b"}));
        QVERIFY(!model->full());
    }

    // The control reports the option's value and not the label shown: the labels are upper case,
    // yet "typing" arrives. The snippet assigns the selection in its own handler, and
    // selectedIndex follows from that.
    void segmentedControlReportsTheClickedOption()
    {
        Scene scene(R"(GlassSegmentedControl { width: 300; options: ["voice", "typing", "both"]; selection: "voice"
                                               labels: o => o.toUpperCase()
                                               property var clicked: null; onActivated: o => { clicked = o; selection = o } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QCOMPARE(scene.root->property("selectedIndex").toInt(), 0);
        // The middle third of the capsule is the second segment.
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, QPoint(150, int(scene.root->height() / 2)));
        QCOMPARE(scene.root->property("clicked").toString(), QStringLiteral("typing"));
        QCOMPARE(scene.root->property("selectedIndex").toInt(), 1);
    }

    // The third row allows closing by a click outside and still expects none, because the click
    // lands on the panel: what counts is the panel's area, not that of the narrow text in it.
    void sheetDismissal_data()
    {
        QTest::addColumn<bool>("dismissOnTapOutside");
        QTest::addColumn<bool>("onPanel");
        QTest::addColumn<int>("closeRequests");
        QTest::newRow("outside, allowed") << true << false << 1;
        QTest::newRow("outside, not allowed") << false << false << 0;
        QTest::newRow("on the panel around narrow content") << true << true << 0;
    }

    void sheetDismissal()
    {
        QFETCH(bool, dismissOnTapOutside);
        QFETCH(bool, onPanel);
        QFETCH(int, closeRequests);
        Scene scene(QStringLiteral(R"(Item { width: 700; height: 400
            property int behind: 0
            property int closes: 0
            MouseArea { anchors.fill: parent; onClicked: parent.behind++ }
            GlassSheet { objectName: "sheet"; anchors.fill: parent; isPresented: true; dismissOnTapOutside: %1
                onCloseRequested: parent.closes++
                content: Component { Item { implicitHeight: 100; Text { text: "narrow" } } } } })")
                        .arg(dismissOnTapOutside ? "true" : "false")
                        .toUtf8(),
                    {700, 400});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        auto *panel = scene.item("sheetPanel");
        QVERIFY(panel);
        QCOMPARE(panel->width(), 480.0); // as wide as allowed, around narrower content
        // The panel is 480 wide, so it reaches 240 to either side of its centre. An offset of 200
        // is still on it, but far from the narrow text. The point (20, 20) is on the dimmed area
        // around it.
        const QPoint at = onPanel ? scene.centreOf(panel) + QPoint(200, 0) : QPoint(20, 20);
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, at);
        QCOMPARE(scene.root->property("closes").toInt(), closeRequests);
        // Holds for each row, including the one where the sheet does not close: a click that the
        // sheet ignores must not reach the page behind it.
        QCOMPARE(scene.root->property("behind").toInt(), 0);
    }

    // Every control of the design module that takes the keyboard shows where
    // it is with the one focus look: reached by Tab its picture changes
    // around its edge, and what it draws is the module's ring.
    void focusLook_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("primary button") << QByteArray(R"(GlassButton { objectName: "control"; label: "Go" })");
        QTest::newRow("secondary button") << QByteArray(R"(GlassButton { objectName: "control"; label: "Later"; style: GlassButton.Style.Secondary })");
        QTest::newRow("destructive button") << QByteArray(R"(GlassButton { objectName: "control"; label: "Delete"; style: GlassButton.Style.Destructive })");
        QTest::newRow("toggle") << QByteArray(R"(GlassToggle { objectName: "control"; isOn: true })");
        QTest::newRow("segmented control") << QByteArray(R"(GlassSegmentedControl { objectName: "control"; width: 240; options: ["a", "b"]; selection: "a" })");
        QTest::newRow("navigation item, active") << QByteArray(R"(GlassNavItem { objectName: "control"; width: 200; symbol: "folder"; label: "Projects"; isActive: true })");
        QTest::newRow("navigation item") << QByteArray(R"(GlassNavItem { objectName: "control"; width: 200; symbol: "gearshape"; label: "Settings" })");
        QTest::newRow("one-line input") << QByteArray(R"(GlassInput { objectName: "control"; width: 200; placeholder: "Name" })");
        QTest::newRow("multi-line input") << QByteArray(R"(GlassInput { objectName: "control"; width: 200; isMultiline: true; text: "About" })");
        QTest::newRow("tag input") << QByteArray(R"(TagInput { objectName: "control"; width: 200; tags: ["pdf"] })");
        QTest::newRow("help link") << QByteArray(R"(HelpGuideLink { objectName: "control" })");
        QTest::newRow("update button") << QByteArray(R"(UpdateAvailableButton { objectName: "control"; text: "Update" })");
    }

    void focusLook()
    {
        QFETCH(QByteArray, qml);
        test::TempHome home;
        // The wrapper keeps the control 40 and 50 away from the window's edges, so a ring drawn
        // outside the control's own frame is not cut off by the window.
        Scene scene("Item { width: 320; height: 200\n Item { x: 40; y: 50; width: childrenRect.width; height: childrenRect.height\n"
                        + qml + " } }",
                    {320, 200});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *control = scene.item("control");
        QVERIFY(control);
        // Takes in six units more than the control on each side, since the ring may lie outside
        // its edge. The area is fixed before the focus moves, so both pictures cover the same part
        // of the window.
        const QRect around = control->mapRectToScene(QRectF(-6, -6, control->width() + 12, control->height() + 12)).toRect();
        const auto picture = [&] {
            const QImage image = scene.window.grabWindow().convertToFormat(QImage::Format_ARGB32);
            const qreal dpr = image.devicePixelRatio();
            return image.copy(QRectF(QPointF(around.topLeft()) * dpr, QSizeF(around.size()) * dpr).toRect());
        };
        // Must be taken before the Tab below, as the picture without focus that the other is
        // compared with.
        const QImage rest = picture();
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QQuickItem *focused = scene.window.activeFocusItem();
        QVERIFY(focused);
        // In text inputs the focus goes to an editor inside the control, so a descendant counts as
        // well.
        QVERIFY(focused == control || control->isAncestorOf(focused));
        QList<QQuickItem *> rings;
        test::collect(control, QStringLiteral("focusRing"), rings);
        // A control may contain several rings, for example one for each focusable part, so one
        // visible ring is enough.
        QVERIFY(std::any_of(rings.begin(), rings.end(), [](QQuickItem *r) { return r->isVisible(); }));
        const QImage focusedPicture = picture();
        // A ring two pixels wide around the control, not a faint tint.
        QVERIFY2(differingPixels(rest, focusedPicture) > 2 * (control->width() + control->height()),
                 qPrintable(QString::number(differingPixels(rest, focusedPicture))));
    }

    // A control of the module reached by Tab is pressed by Return and Enter
    // as by Space, as a desktop's buttons are: once per key.
    void keysPressAControl_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<int>("key");
        const std::pair<const char *, const char *> controls[] = {
            {"help link", R"(HelpGuideLink { objectName: "control" })"},
            {"update button", R"(UpdateAvailableButton { objectName: "control"; text: "Update" })"},
        };
        const std::pair<const char *, Qt::Key> keys[] = {{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        // Crosses the controls with the keys, two by three, into six rows named like "help link,
        // Enter". The raw key goes in as an int because the column is declared that way.
        for (const auto &[control, qml] : controls)
            for (const auto &[name, key] : keys)
                QTest::addRow("%s, %s", control, name) << QByteArray(qml) << int(key);
    }
    void keysPressAControl()
    {
        QFETCH(QByteArray, qml);
        QFETCH(int, key);
        // Nothing can open the guide here: the link's press opens no browser.
        test::TempHome home;
        // Saved before the change, as the guard below puts this value back. The new PATH names
        // only the temporary home, so a program looked up by name is not found.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", home.home().toLocal8Bit());
        // The link's word that nothing opened it goes with the test.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            QuimoHelp::shared().dismissOpenProblem();
        });
        // Built after the guard and so destroyed before it runs: PATH is restored once the
        // controls are gone, on a failed check as well as at the normal end.
        Scene scene("Item { width: 320; height: 200\n" + qml + " }");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *control = scene.item("control");
        QVERIFY(control);
        // The signal is given by name because the control is known here only as a QQuickItem, and
        // the signal belongs to its own type.
        QSignalSpy clicked(control, SIGNAL(clicked()));
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QVERIFY(control->hasActiveFocus());
        QTest::keyClick(&scene.window, Qt::Key(key));
        // Exactly one matters: a key handled both by the button itself and by an added shortcut
        // handler would click twice.
        QCOMPARE(clicked.count(), 1);
    }

    // A click gives a button focus but draws no ring; the first key shows it.
    void focusLookFollowsTheKeyboard()
    {
        Scene scene(R"(Row { spacing: 10; GlassButton { objectName: "first"; label: "One" } GlassButton { objectName: "second"; label: "Two" } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *second = scene.item("second");
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.centreOf(second));
        QVERIFY(second->hasActiveFocus());
        auto *ring = second->findChild<QQuickItem *>(QStringLiteral("focusRing"));
        // The ring exists but is hidden although the button has the focus, so its visibility
        // depends on how the focus arrived and not on the focus alone.
        QVERIFY(ring && !ring->isVisible());
        // Shift+Tab goes from the second button back to the first, which has not been clicked. Its
        // ring shows because this focus change came from the keyboard.
        QTest::keyClick(&scene.window, Qt::Key_Backtab);
        QQuickItem *first = scene.item("first");
        QVERIFY(first->hasActiveFocus());
        QVERIFY(first->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
    }

    // The multi-line editor hands Tab and Shift+Tab on, as a form does; no
    // tab is written into the text.
    void multiLineInputPassesTabOn()
    {
        Scene scene(R"(Column { GlassButton { objectName: "before"; label: "Back" }
                                GlassInput { objectName: "about"; width: 200; isMultiline: true; text: "A" }
                                GlassButton { objectName: "after"; label: "Continue" } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *about = scene.item("about");
        QMetaObject::invokeMethod(about, "focusField");
        QTRY_VERIFY(about->property("editing").toBool());
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QVERIFY(scene.item("after")->hasActiveFocus());
        // Shift+Tab may arrive as the Backtab key or as Tab with the Shift modifier. The test uses
        // one form to enter the editor and the other to leave it, so the editor itself has to
        // understand the second.
        QTest::keyClick(&scene.window, Qt::Key_Backtab);
        QVERIFY(about->property("editing").toBool());
        QTest::keyClick(&scene.window, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(scene.item("before")->hasActiveFocus());
        QCOMPARE(about->property("text").toString(), QStringLiteral("A"));
    }

    // A sheet takes the keyboard as it opens, keeps Tab among its own
    // controls, asks to close on Escape and gives the keyboard back.
    void sheetByKeyboard()
    {
        Scene scene(R"(Item { width: 700; height: 400
            property int closes: 0
            GlassButton { objectName: "opener"; label: "Open"; onClicked: sheet.isPresented = true }
            GlassSheet { id: sheet; objectName: "sheet"; anchors.fill: parent
                onCloseRequested: { parent.closes++; isPresented = false }
                content: Component { Row { GlassButton { objectName: "ok"; label: "OK" }
                                           GlassButton { objectName: "cancel"; label: "Cancel" } } } } })",
                    {700, 400});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *opener = scene.pressByKeyboard("opener");
        QVERIFY(opener);
        // The lookup is part of the condition because the sheet's content may not exist until the
        // sheet opens, and the focus may arrive a moment later still.
        QTRY_VERIFY(scene.item("ok") && scene.item("ok")->hasActiveFocus());
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QVERIFY(scene.item("cancel")->hasActiveFocus());
        // Tab on the last control wraps round to the first, and the step back from the first wraps
        // to the last. The opener behind the sheet is therefore never reached while the sheet is
        // open.
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        QTRY_VERIFY(scene.item("ok")->hasActiveFocus());
        QTest::keyClick(&scene.window, Qt::Key_Backtab);
        QTRY_VERIFY(scene.item("cancel")->hasActiveFocus());
        QTest::keyClick(&scene.window, Qt::Key_Escape);
        // Escape only raises the request; the snippet's handler counts it and lowers isPresented.
        // The keyboard can return to the opener only because that handler really closes the sheet.
        QCOMPARE(scene.root->property("closes").toInt(), 1);
        QTRY_VERIFY(opener->hasActiveFocus());
    }

    // A control of a sheet that goes away with what it did (a row it
    // answered) hands the keyboard to the first control left in the sheet.
    void sheetKeepsTheKeyboardWhenItsControlGoes()
    {
        // Pressing the button empties the Repeater's model, and that destroys the very button that
        // was pressed while it has the focus.
        Scene scene(R"(Item { width: 700; height: 400
            GlassSheet { objectName: "sheet"; anchors.fill: parent; isPresented: true
                content: Component { Column { id: rows; property var waiting: ["Downloads"]
                    Repeater { model: rows.waiting
                        GlassButton { required property string modelData; label: "Allow " + modelData; onClicked: rows.waiting = [] } }
                    GlassButton { objectName: "other"; label: "Choose others" } } } } })",
                    {700, 400});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *other = nullptr;
        // The button made by the Repeater has no object name, so it is recognised by its label.
        // The assignment inside the condition keeps the other button for the check after the key
        // press.
        QTRY_VERIFY((other = scene.item("other")) && scene.window.activeFocusItem()
                    && scene.window.activeFocusItem()->property("label").toString() == QLatin1String("Allow Downloads"));
        QTest::keyClick(&scene.window, Qt::Key_Space);
        QTRY_VERIFY2(other->hasActiveFocus(), scene.window.activeFocusItem() ? scene.window.activeFocusItem()->metaObject()->className() : "no focus");
    }

    // A list whose row goes can give the keyboard to the row now current,
    // not a control, while the row on its way out still shows: the keeper
    // hands it on to the control in the gone one's place all the same.
    void keysHandedOnFromARowTheListChose()
    {
        // The handTo function receives the place the keyboard was last in, here the row with index
        // 0, and answers with the control to use instead. For any other place it returns null, so
        // the wrong place would leave the focus where it is.
        Scene scene(R"(Item { width: 300; height: 200
            Item { id: area; anchors.fill: parent
                Item { property int index: 0; width: 300; height: 40
                    GlassButton { objectName: "going"; label: "Stash" } }
                Item { objectName: "nextRow"; property int index: 1; y: 50; width: 300; height: 40
                    GlassButton { id: next; objectName: "next"; label: "Stash" } }
                KeysHandOn { area: area; handTo: place => place.index === 0 ? next : null } } })",
                    {300, 200});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        // Items have the active focus only while their window is the active one, so the window has
        // to be activated before focus is handed about by code.
        scene.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        scene.item("going")->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(scene.item("going")->hasActiveFocus());
        // Stands in for the list's choice: the focus goes to a plain row, not to a control, while
        // the first row is still there. The keeper cannot wait for a row to vanish and has to
        // react to the focus move itself.
        scene.item("nextRow")->forceActiveFocus();
        QTRY_VERIFY2(scene.item("next")->hasActiveFocus(),
                     scene.window.activeFocusItem() ? qPrintable(scene.window.activeFocusItem()->objectName()) : "no focus");
    }

    // A list that is a control itself (its keys choose lines) hands the
    // keyboard to its current line as Tab enters it: the keyboard is in the
    // list there, not fallen, and stays.
    void keysStayInAListThatIsAControl()
    {
        Scene scene(R"(Item { width: 300; height: 200
            Item { id: area; anchors.fill: parent
                GlassButton { objectName: "before"; label: "Before" }
                ListView { objectName: "lines"; y: 30; width: 300; height: 160; activeFocusOnTab: true
                    model: 3; currentIndex: 0
                    delegate: Item { objectName: "line" + index; width: 300; height: 40 } }
                GlassButton { objectName: "after"; y: 190; label: "After" }
                KeysHandOn { area: area } } })",
                    {300, 200});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        scene.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        QQuickItem *lines = scene.item("lines");
        QQuickItem *line = nullptr;
        // The list creates its delegates during layout, so the current item is polled until it
        // exists.
        QTRY_VERIFY((line = lines->property("currentItem").value<QQuickItem *>()));
        scene.item("before")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        // A list is a focus scope: the item with the active focus is the current line inside it,
        // while the list itself also reports active focus. The first is checked here, the second
        // after the event loop has run.
        QVERIFY2(scene.window.activeFocusItem() == line, scene.window.activeFocusItem() ? qPrintable(scene.window.activeFocusItem()->objectName() + QLatin1Char(' ') + scene.window.activeFocusItem()->metaObject()->className()) : "no focus");
        // Anything the keeper put off to the next turn is done by now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Checked again because a correction by the keeper would come only with a later event.
        // Without this the test would pass even if the keyboard were taken out of the list a
        // moment later.
        QVERIFY2(lines->hasActiveFocus(), scene.window.activeFocusItem() ? qPrintable(scene.window.activeFocusItem()->objectName()) : "no focus");
    }

    // The window put behind another and brought back has the keyboard at the
    // control of the sheet it was at, not at the sheet's first.
    void sheetKeepsItsControlWhileTheWindowIsBehind()
    {
        Scene scene(R"(Item { width: 700; height: 400
            GlassSheet { objectName: "sheet"; anchors.fill: parent; isPresented: true
                content: Component { Column {
                    GlassButton { objectName: "first"; label: "First" }
                    GlassButton { objectName: "second"; label: "Second" } } } } })",
                    {700, 400});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        scene.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        QTRY_VERIFY(scene.item("first") && scene.item("first")->hasActiveFocus());
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        // The focus has to be on the second button before the window goes behind: on the first, a
        // sheet that starts over would look the same as one that remembers.
        QTRY_VERIFY(scene.item("second")->hasActiveFocus());
        QQuickWindow front;
        front.resize(100, 100);
        front.show();
        front.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&front));
        // A window that is not active has no active focus item. To the sheet this can look like a
        // control that has disappeared, which in sheetKeepsTheKeyboardWhenItsControlGoes() is the
        // cue to choose another one.
        QCOMPARE(scene.window.activeFocusItem(), nullptr);
        // What the sheet put off to the next turn is done while it is behind.
        QCoreApplication::sendPostedEvents();
        scene.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        QTRY_VERIFY(scene.window.activeFocusItem());
        // The wait above only asks for some focus item. The comparison is separate, so landing on
        // the first button fails at once and is not retried.
        QCOMPARE(scene.window.activeFocusItem(), scene.item("second"));
    }

    // A sheet taller than the area it dims fits inside it: its content
    // scrolls within the panel, and each control Tab lands on, down to the
    // last, is in sight in the window.
    void sheetTallerThanTheWindowScrolls()
    {
        QByteArray choices;
        // Eight buttons of at least 44, seven gaps of 20 and 20 of padding above and below come to
        // at least 532, well over the 300 available. replace() fills both places, the object name
        // and the label.
        for (int i = 0; i < 8; ++i)
            choices += QByteArray("GlassButton { objectName: \"choice%1\"; label: \"Choice %1\" }\n").replace("%1", QByteArray::number(i));
        Scene scene(R"(Item { width: 700; height: 300
            GlassSheet { objectName: "sheet"; anchors.fill: parent; isPresented: true
                content: Component { Column { spacing: 20; padding: 20
)" + choices + "} } } }",
                    {700, 300});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QTRY_VERIFY(scene.item("choice0") && scene.item("choice0")->hasActiveFocus());
        QQuickItem *panel = scene.item("sheetPanel");
        QVERIFY(panel);
        // The panel must lie within the 300 of the dimmed area from top to bottom, so the surplus
        // height has to be scrolled inside it.
        QVERIFY(panel->mapRectToScene(panel->boundingRect()).top() >= 0);
        QVERIFY(panel->mapRectToScene(panel->boundingRect()).bottom() <= 300);
        const QRectF window(0, 0, 700, 300);
        // Starts at 1 because the first button has the focus since the sheet opened. Each Tab
        // moves on by one, down to choice7.
        for (int i = 1; i < 8; ++i) {
            QTest::keyClick(&scene.window, Qt::Key_Tab);
            QQuickItem *choice = scene.item(qPrintable(QStringLiteral("choice%1").arg(i)));
            QVERIFY(choice && choice->hasActiveFocus());
            // Waits for the whole button to be within the window, since scrolling to it may take a
            // few frames. The focus itself is expected right after the key.
            QTRY_VERIFY2(window.contains(choice->mapRectToScene(choice->boundingRect())),
                         qPrintable(QStringLiteral("choice %1 has the focus out of sight").arg(i)));
        }
    }

    // The notice that a page could not be opened takes the keyboard as it
    // shows, closes on Escape or on its Close by Return, and gives the
    // keyboard back to the control that opened the page.
    void openNoticeByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return on Close") << int(Qt::Key_Return);
    }
    void openNoticeByKeyboard()
    {
        QFETCH(int, key);
        test::TempHome home;
        const QByteArray path = qgetenv("PATH");
        // Must happen before the button is pressed: with nothing to be found on PATH, opening the
        // page fails and the notice has a reason to show.
        qputenv("PATH", home.home().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        Scene scene(R"(Item { width: 700; height: 400
            GlassButton { objectName: "opener"; label: "Open"; onClicked: QuimoHelp.openPage("https:\/\/example.invalid\/") }
            HelpOpenNotice { objectName: "notice"; y: 60 } })",
                    {700, 400});
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        QQuickItem *opener = scene.pressByKeyboard("opener");
        QVERIFY(opener);
        QTRY_VERIFY(scene.item("notice")->isVisible());
        // The notice puts the keyboard on its Close button. That is what lets the Return row work
        // without a Tab; Escape closes it from the same place.
        QTRY_VERIFY(scene.item("helpOpenNoticeClose")->hasActiveFocus());
        QTest::keyClick(&scene.window, Qt::Key(key));
        QTRY_VERIFY(!scene.item("notice")->isVisible());
        // The control that had the keyboard before the notice appeared gets it back, so a second
        // press could try the page again.
        QTRY_VERIFY(opener->hasActiveFocus());
    }

    void sheetMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("settledAtOnce");
        QTest::newRow("springs in") << false << false;
        QTest::newRow("reduce motion: at once") << true << true;
    }

    void sheetMotion()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, settledAtOnce);
        // The alias lets the test open and close the sheet from C++. The sheet starts closed and
        // the motion setting is made as the scene completes, so it is in force before the first
        // opening.
        Scene scene(QStringLiteral(R"(Item { width: 600; height: 400
            property alias shown: sheet.isPresented
            Component.onCompleted: Design.reduceMotion = %1
            GlassSheet { id: sheet; anchors.fill: parent
                content: Component { Item { implicitHeight: 100 } } } })")
                        .arg(reduceMotion ? "true" : "false")
                        .toUtf8());
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        auto *sheet = scene.root->childItems().first();
        auto *panel = scene.item("sheetPanel");
        QVERIFY(!sheet->isVisible());
        scene.root->setProperty("shown", true);
        QVERIFY(sheet->isVisible()); // it takes clicks from the first moment
        // No events are processed between opening and this line, so no animation has had time to
        // run. Full opacity and scale at this moment mean that the sheet was placed without one.
        QCOMPARE(panel->opacity() == 1.0 && panel->scale() == 1.0, settledAtOnce);
        QTRY_COMPARE(panel->opacity(), 1.0);
        scene.root->setProperty("shown", false);
        // The counterpart on closing: with motion the sheet stays visible while it fades, and with
        // reduced motion it is gone as soon as the property changes.
        QCOMPARE(sheet->isVisible(), !settledAtOnce); // fading out, unless at once
        QTRY_VERIFY(!sheet->isVisible());
    }

    void dismissal_data()
    {
        // Columns: the field being edited, the item clicked, with an empty name standing for a
        // bare spot, and whether the click ends the editing.
        QTest::addColumn<QString>("editing");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ends");
        QTest::newRow("empty space") << "first" << "" << true;
        QTest::newRow("a label") << "first" << "label" << true;
        QTest::newRow("a button, which still gets its click") << "first" << "button" << true;
        QTest::newRow("inside the field being edited") << "first" << "first" << false;
        QTest::newRow("another text field") << "first" << "second" << false;
        QTest::newRow("a frame that counts as a text input") << "first" << "tagFrame" << false;
        QTest::newRow("inside the field being edited, under a layer that takes no clicks")
            << "covered" << "covered" << false;
        QTest::newRow("outside the covered field") << "covered" << "" << true;
    }

    void dismissal()
    {
        QFETCH(QString, editing);
        QFETCH(QString, target);
        QFETCH(bool, ends);
        // The last item has no handlers and lies over the field called "covered", from 200 to 280
        // down. A search for the topmost item under the pointer would find it instead of the
        // field. The frame counts as a text input only through its textInputArea property.
        Scene scene(R"(Item { width: 480; height: 360
            property int buttonClicks: 0
            property bool finished: false
            TextField { objectName: "first"; x: 10; y: 10; width: 150; text: "typed"; onEditingFinished: parent.finished = true }
            TextField { objectName: "second"; x: 200; y: 10; width: 150 }
            Text { objectName: "label"; x: 10; y: 100; text: "A label" }
            Button { objectName: "button"; x: 10; y: 150; text: "Go"; onClicked: parent.buttonClicks++ }
            Rectangle { objectName: "tagFrame"; property bool textInputArea: true; x: 200; y: 150; width: 100; height: 40 }
            TextField { objectName: "covered"; x: 10; y: 220; width: 150; text: "typed"; onEditingFinished: parent.finished = true }
            Item { x: 0; y: 200; width: 200; height: 80 } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        // Declared after the scene and so destroyed before it. No delay and a clock that stands
        // still keep real time out of the outcome.
        TextFieldDismissFilter filter;
        filter.setDelay(0);
        filter.setClock([] { return 100.0; });
        filter.install();
        auto *first = scene.item(editing.toLatin1().constData());
        first->forceActiveFocus();
        QTRY_COMPARE(scene.window.activeFocusItem(), first);

        const QPoint at = target.isEmpty() ? QPoint(400, 300) : scene.centreOf(scene.item(target.toLatin1().constData()));
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, at);
        // Even with no delay the end of editing is scheduled and not carried out within the click,
        // so the event loop has to turn before the result can be read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(TextFieldDismissFilter::isTextInput(scene.window.activeFocusItem()), !ends);
        // Clicking the second field also finishes the editing of the first, because the focus
        // moves there in the ordinary way. The filter has no part in it, which is why that row has
        // ends set to false.
        QCOMPARE(scene.root->property("finished").toBool(), ends || target == "second");
        QCOMPARE(first->property("text").toString(), QStringLiteral("typed"));
        // Ending the edit must not swallow the click: the button still counts it, and exactly
        // once.
        QCOMPARE(scene.root->property("buttonClicks").toInt(), target == "button" ? 1 : 0);
        QVERIFY(!filter.isPending());
    }

    void dismissalGuards()
    {
        Scene scene(R"(Item { width: 480; height: 360
            TextField { objectName: "first"; x: 10; y: 10; width: 150 }
            TextField { objectName: "second"; x: 200; y: 10; width: 150 } })");
        QVERIFY2(scene.ready(), qPrintable(scene.error));
        double now = 100.0;
        TextFieldDismissFilter filter;
        filter.setDelay(0);
        // The clock reads the local variable by reference, so the test moves time on by adding to
        // it and needs no real waiting.
        filter.setClock([&now] { return now; });
        filter.install();
        auto *first = scene.item("first");
        auto *second = scene.item("second");
        const QPoint outside(400, 300);
        auto clickOutside = [&] {
            QTest::mouseClick(&scene.window, Qt::LeftButton, {}, outside);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };

        // Nothing is edited: nothing to end, nothing scheduled.
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, outside);
        QVERIFY(!filter.isPending());

        first->forceActiveFocus();
        clickOutside();
        QVERIFY(!first->hasActiveFocus());

        // Within 0.6 s of the last end of editing a second one is not scheduled.
        now += 0.5;
        // The first end was at 100.0 and the clock now stands at 100.5, within the 0.6 s. The
        // click therefore leaves the field alone.
        first->forceActiveFocus();
        clickOutside();
        QVERIFY(first->hasActiveFocus());
        // At 100.7 the last end is 0.7 s ago and a click works again. The refused click at 100.5
        // did not restart the interval: counted from there, only 0.2 s would have passed.
        now += 0.2;
        clickOutside();
        QVERIFY(!first->hasActiveFocus());

        // Focus that moved on before the scheduled end is left alone. (The click
        // itself runs pending events, so this needs a real, short delay.)
        now += 5;
        filter.setDelay(30);
        first->forceActiveFocus();
        QTest::mouseClick(&scene.window, Qt::LeftButton, {}, outside);
        QVERIFY(filter.isPending());
        // Moves the focus while the end is still pending. When the delay runs out the filter has
        // to notice that the first field is no longer being edited, and must not take the focus
        // from the second.
        second->forceActiveFocus();
        QTRY_VERIFY(!filter.isPending());
        QVERIFY(second->hasActiveFocus());
        filter.setDelay(0);

        // Removed, it ends nothing.
        filter.remove();
        // Moves well beyond the 0.6 s, so the interval cannot be the reason why the second field
        // keeps its focus; only the removal can.
        now += 5;
        clickOutside();
        QVERIFY(second->hasActiveFocus());
    }

    // Springs are turned into a duration and an overshoot. The checks pin their order and not
    // their numbers, so the springs can be tuned as long as quick stays shorter than default and
    // default shorter than smooth.
    void springsAsAnimations()
    {
        DesignTokens tokens;
        const int quick = tokens.springDuration(tokens.springQuick());
        const int standard = tokens.springDuration(tokens.springDefault());
        const int smooth = tokens.springDuration(tokens.springSmooth());
        QVERIFY(quick > 0 && quick < standard && standard < smooth);
        // Critically damped, the page spring never rings; the others do, a little.
        QCOMPARE(tokens.springOvershoot(tokens.springPage()), 0.0);
        QVERIFY(tokens.springOvershoot(tokens.springSmooth()) > tokens.springOvershoot(tokens.springDefault()));
        QVERIFY(tokens.springOvershoot(tokens.springDefault()) > 0.0);
        // Reduced motion is applied where the duration is worked out: the spring stays the same
        // but lasts 0, so an animation built on it ends at once.
        tokens.setReduceMotion(true);
        QCOMPARE(tokens.springDuration(tokens.springSmooth()), 0);
    }

    void interfaceTypeface()
    {
        const QString family = DesignFonts::loadInterfaceFont();
        // An empty name means that no such font could be loaded. The test is then skipped and not
        // failed, since this depends on the machine it runs on.
        if (family.isEmpty())
            QSKIP("the Inter typeface is not installed here");
        QCOMPARE(DesignFonts::interfaceFamily(), family);
        DesignTokens tokens;
        // QFontInfo describes the font that was really matched, while QFont would just repeat the
        // family asked for, even if another one had been substituted.
        QVERIFY(QFontInfo(tokens.body()).family().startsWith(QStringLiteral("Inter")));
        // The monospaced token stays monospaced: narrow and wide letters take
        // the same room (some monospaced faces do not call themselves fixed-pitch).
        const QFontMetricsF mono(tokens.monoCaption());
        // Compares four narrow letters with four wide ones: in a proportional face the second text
        // would be clearly wider.
        QCOMPARE(mono.horizontalAdvance(QStringLiteral("iiii")), mono.horizontalAdvance(QStringLiteral("MMMM")));
    }
};

// Supplies main(): it creates the application object that windows and fonts need and runs the
// slots of the class. As the class is declared in a source file and not in a header, its generated
// meta-object code has to be included after it.
QTEST_MAIN(TestDesign)
#include "tst_design.moc"
