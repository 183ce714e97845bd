#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QMimeData;
class QObject;

namespace quimo {

// Runs a desktop drag of `mime` (taken over) offering the copy action only,
// and returns once the button is let go (a drag runs an event loop of its
// own meanwhile). A program that the drag is dropped on reads the data
// after that, when it is ready to: on X11 it asks the dragging program for
// it once the drop is made. So the drag and its data are left to the
// platform, which lets them go when the drop's exchange ends, and `keep`
// (what the dragged location needs, such as the staged copy it names) is
// held for as long as they are. The drag's source is the application itself,
// which outlives any exchange, not the row, list or window that asked for it.
Qt::DropAction runCopyDrag(QMimeData *mime, std::shared_ptr<const void> keep = {});

// How a drag source runs its drags: empty, the desktop drag above; tests put
// in its place what takes the drag's data instead.
using CopyDragRunner = std::function<void(QMimeData *)>;

// Runs `mime` through `replaced` when it is set, else as the desktop drag.
void runCopyDrag(const CopyDragRunner &replaced, QMimeData *mime, std::shared_ptr<const void> keep = {});

} // namespace quimo
