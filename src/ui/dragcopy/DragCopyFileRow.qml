import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.DragCopy

// One file of the footer. Once its copy is ready the whole row is a drag
// source: a press moved more than 4 points starts the drag of the copy.
Item {
    id: row
    property string rowFilename
    property string rowExtension
    property string rowStatus
    property bool rowReady: false
    property string rowTooltip
    property bool increasedContrast: Design.increasedContrast
    property bool hovered: pointer.containsMouse
    signal dragRequested()
    signal copyRequested()

    implicitHeight: appearance.implicitHeight

    Accessible.role: Accessible.ListItem
    Accessible.name: NameDisplay.text(rowFilename) + ", " + rowStatus
    Accessible.ignored: false

    DragCopyRowAppearance {
        id: appearance
        width: parent.width
        filename: row.rowFilename
        fileExtension: row.rowExtension
        status: row.rowStatus
        ready: row.rowReady
        hovered: row.hovered
        increasedContrast: row.increasedContrast
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: row.rowReady ? Qt.OpenHandCursor : Qt.ArrowCursor
        property point down
        property bool armed: false
        onPressed: (mouse) => { down = Qt.point(mouse.x, mouse.y); armed = row.rowReady }
        onReleased: armed = false
        onPositionChanged: (mouse) => {
            if (!armed || !pressed)
                return
            const dx = mouse.x - down.x
            const dy = mouse.y - down.y
            if (Math.sqrt(dx * dx + dy * dy) > 4) {
                armed = false
                row.dragRequested()
            }
        }
    }

    ToolTip.visible: pointer.containsMouse && rowTooltip.length > 0
    ToolTip.delay: 600
    ToolTip.text: rowTooltip

    Action {
        id: copyAction
        text: "Copy file to clipboard"
        onTriggered: row.copyRequested()
    }
}
