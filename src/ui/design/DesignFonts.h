#pragma once

#include <QString>
#include <QStringList>

namespace quimo::DesignFonts {

// The folders the interface typeface (Inter) is read from, in order.
QStringList defaultFontFolders();

// Answers the family to draw with, once per process: Inter as the desktop
// has it installed, or else the upright faces of Inter found in `folders`,
// added to the application's fonts. Without them it is the family the desktop's
// font configuration matches for "sans-serif", never empty. Called while
// the work runs on another thread, it waits for that answer.
QString loadInterfaceFont(const QStringList &folders = defaultFontFolders());

// Starts the work above on a thread of the pool: reading the desktop's font
// list takes a while, and the rest of a window's start need not wait for it.
void beginLoadingInterfaceFont();

// The family loaded above; empty only before it is loaded.
QString interfaceFamily();

// `weight` where the interface family has an upright face of it, else the
// heaviest of its faces lighter than that (or `weight` when it has none).
int nearestWeightAtMost(int weight);

} // namespace quimo::DesignFonts
