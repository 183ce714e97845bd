#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace quimo {

// A desktop drag runs an event loop of its own until the button is released,
// and meanwhile the list a row belongs to may be rebuilt and the row that
// asked for the drag deleted while its handler is still running. So a drag is
// never run inside the row's handler: `drag` runs in the next turn of the
// event loop, on `owner`, and must hold what it needs by value, never the row.
template <typename Drag>
void runDragInNextTurn(QObject *owner, Drag &&drag)
{
    QMetaObject::invokeMethod(owner, std::forward<Drag>(drag), Qt::QueuedConnection);
}

} // namespace quimo
