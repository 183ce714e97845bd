#pragma once

#include <QColor>
#include <QQuickImageProvider>

class QQmlEngine;
class QQuickWindow;

namespace quimo {

// Draws the bundled symbols in a colour: "image://symbol/<file>/<#AARRGGBB>".
// Tinting on the CPU once per size and colour keeps shader effects (and their
// start-up cost) out of every icon.
class SymbolImageProvider : public QQuickImageProvider
{
public:
    SymbolImageProvider();
    // The image address of `file` in `color`, alpha included; empty without a file.
    static QString source(const QString &file, const QColor &color);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The design module's import path and the symbol images, for `engine`: what
// a component needs to be compiled, nothing of QML made yet.
void installDesignModules(QQmlEngine &engine);
// The design module's import path, the symbol images and the plain tooltip,
// for `engine`.
void installDesignImports(QQmlEngine &engine);
// Makes PlainToolTip the one tooltip that every `ToolTip.text` of `engine`
// is drawn with.
void installPlainToolTip(QQmlEngine &engine);
// Takes every popup out of `window`, its sheets and `engine`'s tooltip, so
// that none is hidden by reading what the window has freed: for a window
// about to be destroyed, with any popup open.
void releasePopups(QQuickWindow &window, QQmlEngine &engine);
// Makes the design system usable by `engine`: the imports above and the
// interface font.
void installDesignSystem(QQmlEngine &engine);

} // namespace quimo
