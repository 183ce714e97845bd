#include "SymbolImageProvider.h"

#include "DesignFonts.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSvgRenderer>

namespace quimo {

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString SymbolImageProvider::source(const QString &file, const QColor &color)
{
    if (file.isEmpty())
        return {};
    return QStringLiteral("image://symbol/%1/%2").arg(file, color.name(QColor::HexArgb));
}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const int slash = id.lastIndexOf(QLatin1Char('/'));
    const QString file = id.left(slash);
    const QColor color(slash >= 0 ? id.mid(slash + 1) : QStringLiteral("#ffffffff"));
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(48, 48);

    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only plain names of the bundled drawings: nothing outside them is read.
    if (!file.isEmpty() && !file.contains(QLatin1Char('/')) && !file.contains(QLatin1String(".."))) {
        QSvgRenderer renderer(QStringLiteral(":/Quimo/Design/icons/%1.svg").arg(file));
        if (renderer.isValid()) {
            QPainter painter(&image);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), color.isValid() ? color : QColor(Qt::white));
        }
    }
    if (size)
        *size = target;
    return image;
}

void installDesignModules(QQmlEngine &engine)
{
    // The modules are linked in and live in the resources under their URI.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
}

void installDesignImports(QQmlEngine &engine)
{
    installDesignModules(engine);
    installPlainToolTip(engine);
}

void installPlainToolTip(QQmlEngine &engine)
{
    // The attached ToolTip draws every item's tooltip with one instance that
    // the engine holds under this name, made on first use from the style's
    // ToolTip, whose text is read as rich text when it looks like markup.
    // Made here first, that instance is the design module's plain one.
    static const char *const kSharedToolTip = "_q_QQuickToolTip";
    if (engine.property(kSharedToolTip).value<QObject *>())
        return;
    QQmlComponent component(&engine);
    component.setData("import Quimo.Design\nPlainToolTip {}\n", QUrl(QStringLiteral("qrc:/quimo/plain-tooltip.qml")));
    QObject *tip = component.create();
    if (!tip) {
        qWarning("%s", qPrintable(component.errorString()));
        return;
    }
    tip->setParent(&engine);
    engine.setProperty(kSharedToolTip, QVariant::fromValue(tip));
}

void installDesignSystem(QQmlEngine &engine)
{
    installDesignImports(engine);
    DesignFonts::loadInterfaceFont();
}

} // namespace quimo
