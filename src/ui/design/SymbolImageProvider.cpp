#include "SymbolImageProvider.h"

#include "DesignFonts.h"

#include <QPainter>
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

void installDesignImports(QQmlEngine &engine)
{
    // The modules are linked in and live in the resources under their URI.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
}

void installDesignSystem(QQmlEngine &engine)
{
    installDesignImports(engine);
    DesignFonts::loadInterfaceFont();
}

} // namespace quimo
