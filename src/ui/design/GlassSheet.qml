import QtQuick
import Quimo.Design

// An in-window modal panel: a dimming layer over the area it fills and a
// centred glass panel at most 480 wide holding the caller's content. The owner
// keeps whether it is shown: a click on the dimming layer (when allowed) emits
// `closeRequested`, and the owner clears what `isPresented` is bound to. The
// content is built afresh each time the sheet opens.
//
// The keyboard goes into the sheet as it opens (its first control, else the
// sheet itself), Tab and Shift+Tab go round its controls only, Escape asks to
// close it as Cancel would, and the focus goes back where it was when the
// sheet closes.
Item {
    id: sheet

    property bool isPresented: false
    property bool dismissOnTapOutside: true
    property real panelWidth: 480
    property Component content
    signal closeRequested()

    // What had the keyboard when the sheet opened.
    property Item returnFocus: null
    onIsPresentedChanged: isPresented ? opened() : closed()
    Component.onCompleted: if (isPresented) opened()
    function opened() {
        const had = Window.activeFocusItem
        returnFocus = had && !inside(had) ? had : null
        // The content is made as the sheet shows; focus it once it is there.
        Qt.callLater(sheet.focusFirst)
    }
    function closed() {
        const back = returnFocus
        returnFocus = null
        const now = Window.activeFocusItem
        if (back && back.visible && (!now || now === keys || inside(now)))
            back.forceActiveFocus()
    }
    function inside(item) {
        for (let at = item; at; at = at.parent)
            if (at === panel)
                return true
        return false
    }
    // The controls of the panel in the order Tab goes through them.
    function controls() {
        const found = []
        for (let at = panel.nextItemInFocusChain(true); at && inside(at) && found.indexOf(at) < 0 && found.length < 500;
             at = at.nextItemInFocusChain(true))
            found.push(at)
        return found
    }
    function focusFirst() {
        if (!isPresented)
            return
        const first = controls()[0]
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
        else
            keys.forceActiveFocus()
    }
    // The last control inside that had the keyboard: Tab past the last one
    // goes round to the first, Shift+Tab past the first to the last.
    property Item lastInside: null
    Connections {
        target: sheet.Window.window
        enabled: sheet.isPresented
        function onActiveFocusItemChanged() {
            const now = sheet.Window.activeFocusItem
            if (!now || sheet.inside(now) || now === keys) {
                sheet.lastInside = now
                // The control that had it went away with what it did (a row
                // it answered): the keyboard goes on to the first control left.
                if (!now || now === loader)
                    Qt.callLater(sheet.focusLeftBehind)
            } else { // put back once the focus change in hand is done
                Qt.callLater(sheet.focusBack)
            }
        }
    }
    // A window put behind another has no control with the keyboard either:
    // it gets back the one it had when it comes to the front again.
    function focusLeftBehind() {
        const now = Window.activeFocusItem
        if (isPresented && Window.active && (!now || now === loader))
            focusFirst()
    }
    function focusBack() {
        const now = Window.activeFocusItem
        if (!isPresented || !now || inside(now) || now === keys)
            return
        const all = controls()
        if (all.length === 0) {
            keys.forceActiveFocus()
            return
        }
        const wentBack = all.length > 1 && lastInside === all[0]
        all[wentBack ? all.length - 1 : 0].forceActiveFocus(wentBack ? Qt.BacktabFocusReason : Qt.TabFocusReason)
    }
    // Holds the keyboard when no control inside takes it, and hears Escape
    // from the controls inside, which do not take it themselves.
    Item {
        id: keys
        anchors.fill: parent
    }
    Keys.onEscapePressed: event => {
        event.accepted = true
        sheet.closeRequested()
    }

    // Shown while presented, and while the closing animation runs.
    visible: isPresented || dimming.opacity > 0
    z: 1000

    Rectangle {
        id: dimming
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        opacity: 0
        Accessible.ignored: true
        // Every click stops here: the view behind never receives it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
            onClicked: if (sheet.dismissOnTapOutside) sheet.closeRequested()
        }
    }

    Rectangle {
        id: panel
        objectName: "sheetPanel"
        anchors.centerIn: parent
        width: Math.min(sheet.panelWidth, sheet.width)
        // No taller than the area it dims, 12 clear of its edges: a taller
        // content scrolls inside it, the control Tab lands on in sight.
        readonly property real contentHeight: loader.item ? loader.item.implicitHeight : 0
        height: sheet.height > 24 ? Math.min(contentHeight, sheet.height - 24) : contentHeight
        radius: 16
        color: Qt.rgba(Design.sheetBackground.r, Design.sheetBackground.g, Design.sheetBackground.b, 0.95)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.08)
        opacity: 0
        scale: 0.95
        clip: true

        // Clicks on the panel, also around narrow content, stay with the panel.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Flickable {
            id: scroller
            objectName: "sheetScroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: panel.contentHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Loader {
                id: loader
                width: scroller.width
                active: sheet.visible || sheet.isPresented
                sourceComponent: sheet.content
            }
            FocusInView { flickable: scroller }
        }
    }

    states: State {
        name: "shown"
        when: sheet.isPresented
        PropertyChanges { target: dimming; opacity: 1 }
        PropertyChanges { target: panel; opacity: 1; scale: 1 }
    }
    transitions: [
        Transition {
            to: "shown"
            enabled: !Design.reduceMotion
            SpringNumberAnimation { properties: "opacity,scale"; spring: Design.springSmooth }
        },
        Transition {
            from: "shown"
            enabled: !Design.reduceMotion
            NumberAnimation { properties: "opacity,scale"; duration: 200; easing.type: Easing.OutQuad }
        }
    ]
}
