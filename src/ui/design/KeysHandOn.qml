import QtQuick

// Where the keyboard goes when the control that held it goes away with what
// it did (its row taken out, its screen hidden). Qt leaves the keyboard then
// on nothing, or on a scope that only held the control: no focus look shows
// and the next Tab starts again from the window's top. Placed in `area`, this
// hands it on instead: to what `handTo` answers for the place the control
// had, else to the first control left in the area. A control the keyboard
// went to on purpose, inside the area or out of it, is left alone.
Item {
    id: keeper
    property Item area: parent
    // The control to take the keyboard once the one at `place` went, or
    // null for the first control of the area. `place` says where the control
    // was: { index, name }, its row's index (-1 outside a row) and its
    // objectName. A scope given (a screen's loader) may pass the keyboard on
    // to the control its content chose to take it.
    property var handTo: place => null

    visible: false
    // The control of the area that held the keyboard last, and its place.
    property Item held: null
    property var heldPlace: null

    Connections {
        target: keeper.Window.window
        enabled: keeper.enabled
        function onActiveFocusItemChanged() { keeper.settle() }
    }

    function within(item, outer) {
        for (let at = item; at; at = at.parent)
            if (at === outer)
                return true
        return false
    }
    // In the window and drawn: no hidden screen or row on its way out holds it.
    function shown(item) {
        for (let at = item; at; at = at.parent) {
            if (!at.visible || !at.enabled)
                return false
            if (at === Window.contentItem)
                return true
        }
        return false
    }
    function isControl(item) { return item.activeFocusOnTab }
    // Inside a control of the area: a list whose keys choose its lines gives
    // the keyboard to its current line as Tab enters it, and its keys still
    // come to it from there.
    function inControl(item) {
        for (let at = item.parent; at && at !== area; at = at.parent)
            if (isControl(at))
                return true
        return false
    }
    // The keyboard is on nothing a person could use: on no item, a hidden
    // one, or a scope in or around the area that held the control gone.
    function fell(now) {
        return !now || !shown(now)
            || (!isControl(now) && ((within(now, area) && !inControl(now)) || within(area, now)))
    }
    function placeOf(item) {
        for (let at = item; at && at !== area; at = at.parent)
            if (typeof at.index === "number")
                return { index: at.index, name: item.objectName }
        return { index: -1, name: item.objectName }
    }
    // Notes the control the keyboard is on; once the one noted has gone, or
    // is going (the scope that held it took the keyboard back, or a list
    // gave it to the row now current while the row on its way out still
    // shows), and left the keyboard on nothing, hands it on when the change
    // in hand is done.
    function settle() {
        const now = Window.activeFocusItem
        if (!fell(now)) {
            held = within(now, area) ? now : null
            heldPlace = held ? placeOf(held) : null
        } else if (heldPlace && (!(held && shown(held) && within(held, area)) || within(held, now) || within(now, area))) {
            Qt.callLater(keeper.handOn)
        }
    }
    function handOn() {
        const place = heldPlace
        if (!place || !enabled || !Window.active || !fell(Window.activeFocusItem))
            return
        held = null
        heldPlace = null
        const to = handTo(place)
        if (to && shown(to))
            to.forceActiveFocus(Qt.TabFocusReason)
        // A scope handed it may give it to the control its area chose.
        const now = Window.activeFocusItem
        const chosen = to && now && now !== to && within(now, to)
        if (!chosen && (fell(now) || (now === to && !isControl(to)))) {
            const first = firstIn(to && shown(to) ? to : area)
            if (first)
                first.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    // The first control of `item` in the order Tab goes through them.
    function firstIn(item) {
        for (let at = item.nextItemInFocusChain(true), seen = 0; at && within(at, item) && seen < 500;
             at = at.nextItemInFocusChain(true), ++seen)
            if (shown(at) && isControl(at))
                return at
        return null
    }
    // The descendant of `item` named `name`, or null.
    function named(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = named(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
}
