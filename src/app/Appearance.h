#pragma once

class QQmlEngine;

namespace quimo {

// Quimo is drawn dark whatever the desktop's theme: the widgets it borrows
// (tray menu, folder chooser) get a dark palette to match.
void applyDarkAppearance();

// Makes the application's own QML modules importable by `engine`, with their
// image providers.
void addQuimoImports(QQmlEngine &engine);
// The same, and the interface font read: what a window needs before it is made.
void addQuimoImportPaths(QQmlEngine &engine);

} // namespace quimo
