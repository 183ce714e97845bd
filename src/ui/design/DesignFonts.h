#pragma once

#include <QString>
#include <QStringList>

namespace quimo::DesignFonts {

// The folders the interface typeface (Inter) is read from, in order.
QStringList defaultFontFolders();

// Adds the upright faces of Inter found in `folders` to the application's
// fonts, once per process, and answers the family to draw with. Without them
// the answer is empty and the desktop's own typeface is used.
QString loadInterfaceFont(const QStringList &folders = defaultFontFolders());

// The family loaded above, or empty.
QString interfaceFamily();

} // namespace quimo::DesignFonts
