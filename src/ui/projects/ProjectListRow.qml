import QtQuick
import Quimo.Design

// One project in the list: its colour dot, its name and its number of rules.
// A click selects it; a right click asks for the menu that offers editing
// and deleting (one menu for the whole list, made when first asked for). It
// stands off by `shake`, which the list moves for all of its rows whenever
// the screen refuses a navigation.
//
// A plain item that takes taps, the pointer's hover, the keyboard and an
// assistive tool's press: a full control and a shake of its own for each
// row held up the opening of the tab.
Item {
    id: row
    required property string projectId
    required property string name
    required property string projectColor
    required property int ruleCount
    required property bool isSelected
    required property string accessibleName
    property real shake: 0
    readonly property alias hovered: hover.hovered
    signal select()
    // A right click or the menu key: the list shows its one menu ("Edit...",
    // "Delete") for this row, at the pointer or under the row (`atRow`).
    signal menuRequested(bool atRow)

    x: shake
    implicitHeight: content.implicitHeight + 16
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: row.select()
    Keys.onSpacePressed: row.select()
    Keys.onReturnPressed: row.select()
    Keys.onEnterPressed: row.select()
    Keys.onMenuPressed: row.menuRequested(true)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            event.accepted = true
            row.menuRequested(true)
        }
    }
    // Up and Down go to the project above or below, as Shift+Tab and Tab do.
    Keys.onUpPressed: step(false)
    Keys.onDownPressed: step(true)
    function step(down) {
        const next = nextItemInFocusChain(down)
        if (next && next.objectName === row.objectName)
            next.forceActiveFocus(down ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: (eventPoint, button) => button === Qt.RightButton ? row.menuRequested(false) : row.select()
    }
    FocusRing { control: row; inside: true }

    // The fill follows selection slowly and hover quickly, so the change
    // that caused it picks the pace; a selected row keeps its own fill while
    // hovered. With reduced motion the fill changes at once.
    function fillColor() {
        return Qt.rgba(1, 1, 1, row.isSelected ? 0.08 : (row.hovered ? 0.04 : 0))
    }
    function refill(spring) {
        fade.stop()
        if (Design.reduceMotion) {
            fill.color = fillColor()
            return
        }
        fade.spring = spring
        fade.to = fillColor()
        fade.start()
    }
    onIsSelectedChanged: refill(Design.springSmooth)
    onHoveredChanged: refill(Design.springQuick)
    SpringColorAnimation { id: fade; objectName: "projectRowFade"; target: fill; property: "color" }

    Rectangle {
        id: fill
        objectName: "projectRowFill"
        anchors.fill: parent
        radius: 10
        Component.onCompleted: color = row.fillColor()
    }

    Row {
        id: content
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            objectName: "projectDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 9; height: 9; radius: 4.5
            color: Design.hex(row.projectColor)
        }
        Column {
            width: parent.width - 17
            spacing: 1
            NameText {
                objectName: "projectRowName"
                width: parent.width
                name: row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Design.body
                color: Qt.rgba(1, 1, 1, row.isSelected ? 0.85 : 0.7)
                Behavior on color {
                    enabled: !Design.reduceMotion
                    SpringColorAnimation { spring: Design.springSmooth }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "projectRowRules"
                text: row.ruleCount + " rules"
                font: Design.small
                color: Qt.rgba(1, 1, 1, 0.25)
            }
        }
    }
}
