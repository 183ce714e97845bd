#include "SymbolImageProvider.h"

#include "DesignFonts.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace quimo {

namespace {

// Where the attached ToolTip finds the one instance it draws every tooltip with.
const char *const kSharedToolTip = "_q_QQuickToolTip";

} // namespace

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
    // Put under that name here, the design module's plain one is drawn
    // instead; the name is read at every show, so it also takes the place of
    // a style's one already made (a window may show a tooltip before this).
    static const char *const kPlain = "_q_quimoPlainToolTip";
    QObject *shared = engine.property(kSharedToolTip).value<QObject *>();
    if (shared && shared->property(kPlain).toBool())
        return;
    // The design module's own compiled file, not a wrapper compiled here.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quimo/Design/PlainToolTip.qml")));
    QObject *tip = component.create();
    if (!tip) {
        qWarning("%s", qPrintable(component.errorString()));
        return;
    }
    tip->setParent(&engine);
    tip->setProperty(kPlain, true);
    engine.setProperty(kSharedToolTip, QVariant::fromValue(tip));
    if (shared) {
        QMetaObject::invokeMethod(shared, "close");
        shared->deleteLater();
    }
}

void releasePopups(QQuickWindow &window, QQmlEngine &engine)
{
    // A popup is hidden when its parent item goes, and its hiding reads the
    // window's pointer grabs. The overlay, parent item of the sheets laid
    // over the whole window and of the tooltip while it shows, is destroyed
    // after the window's items and what holds those grabs, so a popup open
    // as its window goes would be hidden by reading freed memory. Each one
    // leaves the window first, while all of it stands.
    QList<QObject *> popups = window.findChildren<QObject *>();
    if (QObject *tip = engine.property(kSharedToolTip).value<QObject *>())
        popups.append(tip);
    for (QObject *popup : popups)
        if (popup->inherits("QQuickPopup"))
            popup->setProperty("parent", QVariant::fromValue<QQuickItem *>(nullptr));
}

void installDesignSystem(QQmlEngine &engine)
{
    installDesignImports(engine);
    DesignFonts::loadInterfaceFont();
}

} // namespace quimo
