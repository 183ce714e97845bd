// The interface's text on a desktop without the Inter typeface, and with a
// sans-serif that has upright faces only (Debian's minimal DejaVu set has no
// oblique face): the design module falls back to that sans-serif by name, and
// italic and bold text is drawn with letters, not the boxes of a missing
// glyph. A process of its own: the font configuration is chosen before the
// application starts, and the family is read once per process.
#include "ui/design/DesignFonts.h"
#include "ui/design/SymbolImageProvider.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;

namespace {

const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu");

std::unique_ptr<QTemporaryDir> &fontHome()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

bool &fixtureMade()
{
    static bool made = false;
    return made;
}

// A font configuration that sees only DejaVu Sans's upright and bold faces,
// with the system's own rules (so that "sans-serif" is matched as usual).
bool makeFontFixture()
{
    fontHome() = std::make_unique<QTemporaryDir>();
    const QString root = fontHome()->path();
    if (!QDir().mkpath(root + QStringLiteral("/fonts")))
        return false;
    for (const char *face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        if (!QFile::link(kDejaVu + u'/' + QLatin1String(face), root + QStringLiteral("/fonts/") + QLatin1String(face)))
            return false;
    }
    QFile config(root + QStringLiteral("/fonts.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                "  <dir>%1/fonts</dir>\n  <cachedir>%1/cache</cachedir>\n"
                                "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n")
                     .arg(root)
                     .toUtf8());
    config.close();
    qputenv("FONTCONFIG_FILE", config.fileName().toLocal8Bit());
    return true;
}

} // namespace

class TestFontFallback : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;

public:
    static void initMain()
    {
        if (QFile::exists(kDejaVu + QStringLiteral("/DejaVuSans.ttf")) && QFile::exists(kDejaVu + QStringLiteral("/DejaVuSans-Bold.ttf")))
            fixtureMade() = makeFontFixture();
    }

private slots:
    void initTestCase()
    {
        if (!fixtureMade())
            QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed here");
        QVERIFY2(!QFontDatabase::families().contains(QStringLiteral("Inter")), "the font fixture still sees Inter");
        // Read first, from a folder without Inter's files: the default folders
        // may hold them on this machine, and the answer is kept for the process.
        DesignFonts::loadInterfaceFont(QStringList{fontHome()->path() + QStringLiteral("/fonts")});
        installDesignSystem(m_engine);
        m_window.resize(900, 200);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Without Inter the family is the one fontconfig matches for
    // "sans-serif", named; never empty.
    void theDesktopsSansSerifByName()
    {
        const QString family = DesignFonts::loadInterfaceFont();
        QCOMPARE(family, QStringLiteral("DejaVu Sans"));
        QCOMPARE(DesignFonts::interfaceFamily(), family);
        QCOMPARE(QFontInfo(QFont(family)).family(), family);
    }

    // Each character of the text drawn on its own, in the design's family
    // and the given style, as the screens draw it (font.family:
    // Design.fontFamily). Boxes look alike whatever the character: two
    // different letters drawn the same are boxes. Characters no font has
    // show that the comparison sees them.
    void lettersAreDrawnNotBoxes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("boxes");
        const QString listening = QStringLiteral("Listening…");
        QTest::newRow("italic") << listening << true << false << false;
        QTest::newRow("bold italic") << listening << true << true << false;
        QTest::newRow("upright") << listening << false << false << false;
        QTest::newRow("bold") << listening << false << true << false;
        QTest::newRow("italic caption") << QStringLiteral("Press Super+\\ anywhere") << true << false << false;
        const QString unassigned = QString::fromUcs4(U"\U0010FFFD\U0010FFFC");
        QTest::newRow("no font has these") << unassigned << true << false << true;
    }
    void lettersAreDrawnNotBoxes()
    {
        QFETCH(QString, text);
        QFETCH(bool, italic);
        QFETCH(bool, bold);
        QFETCH(bool, boxes);

        QList<uint> distinct;
        for (uint c : text.toUcs4()) {
            if (!distinct.contains(c) && !QChar::isSpace(c))
                distinct.append(c);
        }
        QByteArray qml = "import QtQuick\nimport Quimo.Design\nRow { spacing: 8\n";
        for (qsizetype i = 0; i < distinct.size(); ++i) {
            const char32_t c = distinct.at(i);
            // Each in a cell of its own at a whole pixel: the same glyph
            // drawn at another fraction of a pixel would differ.
            qml += QStringLiteral("Rectangle { objectName: \"c%1\"; width: 40; height: 40; color: \"white\"; "
                                  "Text { x: 4; y: 4; color: \"black\"; font.family: Design.fontFamily; font.pixelSize: 24; "
                                  "font.italic: %2; font.bold: %3; text: \"%4\" } }\n")
                       .arg(i)
                       .arg(italic ? "true" : "false", bold ? "true" : "false",
                            c == u'"' || c == u'\\' ? QStringLiteral("\\") + QString::fromUcs4(&c, 1) : QString::fromUcs4(&c, 1))
                       .toUtf8();
        }
        qml += "}\n";
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl());
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_root->setParentItem(m_window.contentItem());
        QTRY_VERIFY(m_root->width() > 0);

        QImage shot;
        QTRY_VERIFY((shot = m_window.grabWindow()).width() > 0);
        shot = shot.convertToFormat(QImage::Format_ARGB32);
        QList<QImage> glyphs;
        for (qsizetype i = 0; i < distinct.size(); ++i) {
            const auto *item = m_root->findChild<QQuickItem *>(QStringLiteral("c%1").arg(i));
            QVERIFY(item);
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            glyphs.append(shot.copy(QRectF(r.topLeft() * shot.devicePixelRatio(), r.size() * shot.devicePixelRatio()).toRect()));
        }
        QStringList alike;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            for (qsizetype j = i + 1; j < glyphs.size(); ++j) {
                if (glyphs.at(i) == glyphs.at(j))
                    alike << QString::fromUcs4(reinterpret_cast<const char32_t *>(&distinct.at(i)), 1)
                                 + QStringLiteral(" and ") + QString::fromUcs4(reinterpret_cast<const char32_t *>(&distinct.at(j)), 1);
            }
        }
        if (boxes)
            QVERIFY2(!alike.isEmpty(), "characters no font has are not drawn alike: the comparison cannot see boxes");
        else
            QVERIFY2(alike.isEmpty(), qPrintable(QStringLiteral("drawn alike (boxes): ") + alike.join(QStringLiteral(", "))));
        m_root.reset();
    }

    // A segmented control is as wide as its labels in the face it draws
    // them with: at its own width, no segment's label is cut short.
    void segmentLabelsFitTheirSegments()
    {
        QQmlComponent component(&m_engine);
        component.setData(R"(import QtQuick
import Quimo.Design
GlassSegmentedControl {
    options: [false, true]; selection: false; width: implicitWidth
    labels: whole => whole ? "Whole computer" : "Selected folders"
})",
                          QUrl());
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_root->setParentItem(m_window.contentItem());
        QTRY_VERIFY(m_root->width() > 0);
        QStringList shown;
        QStringList cut;
        const std::function<void(QQuickItem *)> read = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickText")) {
                shown << item->property("text").toString();
                if (item->property("truncated").toBool())
                    cut << item->property("text").toString();
            }
            for (QQuickItem *child : item->childItems())
                read(child);
        };
        QTRY_VERIFY((shown.clear(), cut.clear(), read(m_root.get()), shown.size() == 2));
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut: ") + cut.join(QStringLiteral(", "))));
        m_root.reset();
    }

    // A label of the design's weights drawn in a family of regular and bold
    // faces: a semibold asked through `Design.weight` is drawn as the medium
    // labels beside it, not in the bold face a plain semibold picks.
    void semiboldKeepsToTheLabelsBesideIt_data()
    {
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("drawnLike"); // "medium" or "bold"
        QTest::newRow("semibold through the design") << "Design.weight(Font.DemiBold)" << "medium";
        QTest::newRow("semibold asked plainly") << "Font.DemiBold" << "bold";
        QTest::newRow("bold through the design") << "Design.weight(Font.Bold)" << "bold";
    }
    void semiboldKeepsToTheLabelsBesideIt()
    {
        QFETCH(QString, weight);
        QFETCH(QString, drawnLike);
        const auto cell = [](int i, const QString &w) {
            return QStringLiteral("Rectangle { objectName: \"w%1\"; width: 200; height: 30; color: \"white\"; "
                                  "Text { x: 4; y: 4; color: \"black\"; font.family: Design.fontFamily; font.pixelSize: 12; "
                                  "font.weight: %2; text: \"Large files\" } }\n")
                .arg(i)
                .arg(w);
        };
        const QString qml = QStringLiteral("import QtQuick\nimport Quimo.Design\nColumn { spacing: 8\n") + cell(0, weight)
                            + cell(1, QStringLiteral("Font.Medium")) + cell(2, QStringLiteral("Font.Bold")) + QStringLiteral("}\n");
        QQmlComponent component(&m_engine);
        component.setData(qml.toUtf8(), QUrl());
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_root->setParentItem(m_window.contentItem());
        QTRY_VERIFY(m_root->height() > 0);
        QImage shot;
        QTRY_VERIFY((shot = m_window.grabWindow()).width() > 0);
        const auto picture = [&](int i) {
            const auto *item = m_root->findChild<QQuickItem *>(QStringLiteral("w%1").arg(i));
            const QRectF r = item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
            return shot.copy(QRectF(r.topLeft() * shot.devicePixelRatio(), r.size() * shot.devicePixelRatio()).toRect());
        };
        QVERIFY2(picture(1) != picture(2), "the fixture's medium and bold look alike");
        QVERIFY(picture(0) == picture(drawnLike == QLatin1String("medium") ? 1 : 2));
        m_root.reset();
    }
};

QTEST_MAIN(TestFontFallback)
#include "tst_fontfallback.moc"
