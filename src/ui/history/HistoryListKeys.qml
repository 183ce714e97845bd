import QtQuick
import Quimo.Design

// The keyboard of a list of history lines (the History screen's and the
// dashboard's recent activity). The list's `selectedIndex` is the chosen line,
// which shows its actions: Up and Down choose the line above or below and keep
// it in view; Return opens its file, as a double click does; the menu key (or
// Shift+F10) opens its menu of actions; Tab goes on from the list into the
// chosen line's buttons. Until a line is chosen the list itself shows the
// focus look, and the first arrow chooses the first line in view.
QtObject {
    id: keys
    required property ListView list
    // What the chosen line opens with Return.
    signal openRequested(int index)

    function topLine() {
        const at = list.indexAt(list.width / 2, list.contentY + 1)
        return at >= 0 ? at : (list.count > 0 ? 0 : -1)
    }
    function choose(index) {
        if (index < 0 || index >= list.count)
            return
        list.selectedIndex = index
        list.positionViewAtIndex(index, ListView.Contain)
    }
    // Whether the key was the list's to handle.
    function pressed(event) {
        const chosen = list.selectedIndex
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Down:
            choose(chosen < 0 ? topLine() : chosen + (event.key === Qt.Key_Up ? -1 : 1))
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (chosen < 0)
                return false
            openRequested(chosen)
            break
        case Qt.Key_F10:
            if (!(event.modifiers & Qt.ShiftModifier))
                return false
            // fallthrough: Shift+F10 is the menu key of keyboards without one
        case Qt.Key_Menu: {
            const line = chosen >= 0 ? list.itemAtIndex(chosen) : null
            if (!line)
                return false
            line.openMenu()
            break
        }
        default:
            return false
        }
        event.accepted = true
        return true
    }
}
