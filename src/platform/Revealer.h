#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quimo {

// How the desktop opens and shows files: the item's default application
// through xdg-open (DesktopLauncher, which keeps what went wrong for the
// screen), and the file manager's selection of an item through org.freedesktop.FileManager1.ShowItems on the session bus,
// falling back to opening the item's folder when no file manager answers.
// No access test here; callers decide what may be opened. Main thread.
namespace Revealer {

// Hands the item to its default application (a folder opens in the file
// manager). True when the desktop took it.
bool open(const QString &path);
// Asks the file manager to show the item selected. Returns at once; when the
// call fails (no file manager on the bus, an error reply) the item's parent
// folder is opened instead and the failure is logged.
void showItem(const QString &path);

// The desktop calls, replaceable for tests.
struct Backend {
    std::function<bool(const QUrl &url)> openUrl;
    // Calls ShowItems with the item URIs; `done` receives an error text (empty
    // on success), possibly later on the main thread.
    std::function<void(const QStringList &uris, std::function<void(const QString &error)> done)> showItems;
};
Backend defaultBackend();
void setBackendForTesting(std::optional<Backend> backend);

} // namespace Revealer
} // namespace quimo
