#pragma once

class QQmlEngine;

namespace quimo {

// Quimo is drawn dark whatever the desktop's theme: the widgets it borrows
// (tray menu, folder chooser) get a dark palette to match.
void applyDarkAppearance();
// The icon every window of Quimo's shows: the installed theme's, else the one
// built in. Docks and task switchers on X11 match a window to its menu entry
// by the entry's StartupWMClass ("Quimo", the application's name) and show it.
void applyWindowIcon();

// Makes the application's own QML modules importable by `engine`, with their
// image providers, and makes nothing of QML: the engine's loader thread can
// then compile a window while this thread goes on. addQuimoImports() follows
// before anything is made.
void addQuimoModules(QQmlEngine &engine);
// The same, and the design's plain tooltip made (which waits for the loader
// thread to resolve the design module's imports).
void addQuimoImports(QQmlEngine &engine);
// The same, and the interface font read: what a window needs before it is made.
void addQuimoImportPaths(QQmlEngine &engine);

} // namespace quimo
