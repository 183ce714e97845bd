import QtQuick

// Keeps the control the keyboard is on in sight in a scrolled area: the
// control Tab (or an arrow) lands on inside `flickable` is scrolled into view,
// with a little room around it for its focus ring, so the keyboard never
// works out of sight below the fold or above it. Placed inside the area it
// keeps; `active` false leaves the scrolling to an owner that scrolls itself.
Item {
    id: keeper
    required property Flickable flickable
    property bool active: true
    // The room kept between the control and the area's edge.
    property real room: 8

    visible: false
    readonly property Item focusNow: Window.activeFocusItem
    onFocusNowChanged: if (active) reveal(focusNow)

    function reveal(item) {
        const area = keeper.flickable
        if (!item || !area)
            return
        let inside = false
        for (let up = item.parent; up && !inside; up = up.parent)
            inside = up === area.contentItem
        if (!inside)
            return
        const top = item.mapToItem(area.contentItem, 0, 0).y - room
        const bottom = top + item.height + 2 * room
        const highest = Math.max(0, area.contentHeight - area.height)
        if (top < area.contentY)
            area.contentY = Math.max(0, Math.min(top, highest))
        else if (bottom > area.contentY + area.height)
            area.contentY = Math.max(0, Math.min(bottom - area.height, highest))
    }
}
