/*
 * Sets the application's dark look and window icon, and prepares QML engines for the interface.
 * The three engine functions build on one another, from modules, to modules with the plain
 * tooltip, to both with the interface font, so a caller needs only the one that covers its needs.
 */
#include "Appearance.h"

#include "ui/answer/AnswerFiles.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/SymbolImageProvider.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QQmlEngine>
#include <QStyleFactory>

namespace quimo {

void applyDarkAppearance()
{
    // Later calls return at once, so they do not restore a style or palette changed in between.
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    // QApplication takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0x1c, 0x1c, 0x1f), base(0x24, 0x24, 0x28), text(0xf2, 0xf2, 0xf5), dim(0x8e, 0x8e, 0x93);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, base);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x3b, 0x82, 0xf6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, dim);
    // setColor without a group writes all groups, so the dimmed disabled colours must come after
    // the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, dim);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    QApplication::setPalette(p);
}

void applyWindowIcon()
{
    // An icon from the desktop theme wins; the built-in SVG is used when the theme has none.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("app.quimo.Quimo"),
                                                 QIcon(QStringLiteral(":/Quimo/App/app.quimo.Quimo.svg"))));
}

void addQuimoModules(QQmlEngine &engine)
{
    installDesignModules(engine);
    installAnswerViews(engine);
}

void addQuimoImports(QQmlEngine &engine)
{
    addQuimoModules(engine);
    installPlainToolTip(engine);
}

void addQuimoImportPaths(QQmlEngine &engine)
{
    addQuimoImports(engine);
    DesignFonts::loadInterfaceFont();
}

} // namespace quimo
