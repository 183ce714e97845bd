#include "ui/design/DesignColor.h"
#include "ui/design/SymbolImageProvider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;

class TestDesign : public QObject
{
    Q_OBJECT

private slots:
    void hexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        const QColor blue = QColor::fromRgb(59, 130, 246);
        QTest::newRow("with #") << "#3B82F6" << blue;
        QTest::newRow("without #") << "3B82F6" << blue;
        QTest::newRow("hashes on both ends") << "##3B82F6#" << blue;
        QTest::newRow("0x prefix") << "0x3B82F6" << blue;
        QTest::newRow("lower case") << "#3b82f6" << blue;
        QTest::newRow("eight digits keep the last six") << "#FF3B82F6" << blue;
        QTest::newRow("trailing words ignored") << "#3B82F6 and more" << blue;
        QTest::newRow("three digits are not expanded") << "#FFF" << QColor::fromRgb(0, 15, 255);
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

    void hexRoundTrip()
    {
        QCOMPARE(DesignColor::toHex(DesignColor::fromHex("#c4a0ff")), QStringLiteral("#C4A0FF"));
        QCOMPARE(DesignColor::toHex(QColor::fromRgbF(0.5f, 0.0f, 1.0f)), QStringLiteral("#8000FF"));
        for (ProjectColor c : allProjectColors())
            QCOMPARE(DesignColor::toHex(DesignColor::fromHex(projectColorRawValue(c))), projectColorRawValue(c));
    }

    void projectColorsMatchExactly()
    {
        QCOMPARE(projectColorFromRawValue("#34D399"), std::optional(ProjectColor::emerald));
        QVERIFY(!projectColorFromRawValue("#34d399"));
        QVERIFY(!projectColorFromRawValue("34D399"));
        QVERIFY(!projectColorFromRawValue(" #34D399"));
        QCOMPARE(allProjectColors().first(), ProjectColor::emerald);
        QCOMPARE(allProjectColors().last(), ProjectColor::cyan);
    }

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
        const QImage eye = provider.requestImage(QStringLiteral("eye/#ffff8000"), &size, QSize(24, 24));
        QCOMPARE(size, QSize(24, 24));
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

    void disabledButtonIsFadedAndDoesNothing()
    {
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Quimo.Design
            GlassButton { label: "Go"; disabled: true }
        )", QUrl());
        std::unique_ptr<QObject> button(component.create());
        QVERIFY2(button, qPrintable(component.errorString()));
        QCOMPARE(button->property("opacity").toDouble(), 0.2);
        QVERIFY(button->property("width").toDouble() >= 44);
        QVERIFY(button->property("height").toDouble() >= 44);
        QSignalSpy clicked(button.get(), SIGNAL(clicked()));
        QMetaObject::invokeMethod(button.get(), "click");
        QCOMPARE(clicked.count(), 0);
    }
};

QTEST_MAIN(TestDesign)
#include "tst_design.moc"
