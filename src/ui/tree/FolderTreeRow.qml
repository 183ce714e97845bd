import QtQuick
import QtQuick.Controls
import Quimo.Design

// One line of the folder tree: disclosure, folder symbol, name with its note,
// the number of subfolders, and the rename and trash buttons shown while the
// line is hovered or selected. It changes nothing itself: selection, the
// menu, drags and drops go to the panel. A large tree makes a few dozen lines
// at a time, each as it scrolls in: what every line would carry alike (taps,
// drags, the drag chip, the drop area, the menu) the panel holds once for all
// of them, and the line places its parts itself rather than through
// positioners.
Item {
    id: row
    required property int index
    required property string name
    required property string relativePath
    required property int depth
    required property int childCount
    required property bool expanded
    required property string note
    property bool selected: false
    // How far the line stands off its place while the rows shake (the host
    // refused a selection): the panel runs one shake for every visible row.
    property real shake: 0
    // A drag over the tree is about to drop onto this line.
    property bool dropTargeted: false
    // The line is where the keyboard is in the tree.
    property bool keyFocus: false

    signal toggleRequested()
    signal selectRequested()
    signal renameRequested()
    signal deleteRequested()

    implicitHeight: 40
    height: 40
    readonly property bool hovered: hover.hovered

    Rectangle {
        objectName: "rowHighlight"
        x: 0; width: parent.width; height: parent.height
        radius: 6
        color: Qt.rgba(1, 1, 1, row.dropTargeted ? 0.12 : row.selected ? 0.08 : row.hovered ? 0.04 : 0)
        border.width: row.dropTargeted ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.35)
        Behavior on color { enabled: !Design.reduceMotion; ColorAnimation { duration: 150 } }
    }

    // Disclosure 16, folder symbol 12, the name and its note, the count:
    // four apart, indented by depth.
    Item {
        x: 8 + (row.depth - 1) * 16 + row.shake
        width: row.width - 16 - (row.depth - 1) * 16
        height: row.height
        // The chevron and its click, made for a folder with subfolders
        // only (most lines of a large tree have none).
        Loader {
            objectName: "disclosure"
            y: 6
            width: 16; height: 28
            active: row.childCount > 0
            sourceComponent: MouseArea {
                onClicked: row.toggleRequested()
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "chevron.right"
                    size: 9
                    color: "white"
                    opacity: 0.3
                    rotation: row.expanded ? 90 : 0
                    Behavior on rotation { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
                }
            }
        }
        SymbolIcon {
            x: 20; y: 14
            name: "folder.fill"
            size: 12
            color: "white"
            opacity: row.selected ? 0.6 : 0.3
        }
        Column {
            id: texts
            x: 36
            anchors.verticalCenter: parent.verticalCenter
            // The row's buttons take room only while they show.
            width: Math.max(0, parent.width - 16 - 12 - (count.visible ? count.width + 4 : 0) - (actions.visible ? actions.width : 0) - 16)
            spacing: 1
            NameText {
                objectName: "rowName"
                width: parent.width
                name: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Design.body
                color: Qt.rgba(1, 1, 1, row.selected ? 0.85 : 0.65)
            }
            Text {
                objectName: "rowNote"
                width: parent.width
                visible: row.note !== ""
                text: row.note
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Design.fontFamily
                font.pixelSize: 9
                color: Qt.rgba(1, 1, 1, 0.25)
            }
        }
        Text {
            id: count
            textFormat: Text.PlainText
            objectName: "rowCount"
            x: texts.x + texts.width + 4
            anchors.verticalCenter: parent.verticalCenter
            visible: row.childCount > 0
            text: row.childCount
            font: Design.small
            color: Qt.rgba(1, 1, 1, 0.2)
        }
    }

    HoverHandler { id: hover }
    FocusRing { focused: row.keyFocus; inside: true; controlRadius: 6 }

    // Made only for the lines that show them (selected or hovered): a tree
    // of thousands of lines makes a few dozen at a time, and each would
    // otherwise carry two buttons that nobody sees.
    Loader {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        active: row.selected || row.hovered
        visible: active
        sourceComponent: Row {
            spacing: 2
            Repeater {
                model: [{ symbol: "pencil", tip: "Rename folder", fade: 0.35, name: "renameButton" },
                        { symbol: "trash", tip: "Move to Trash", fade: 0.3, name: "trashButton" }]
                delegate: AbstractButton {
                    id: lineButton
                    required property var modelData
                    objectName: modelData.name
                    width: 22; height: 22
                    hoverEnabled: true
                    // Tab reaches the chosen line's buttons from the tree.
                    focusPolicy: Qt.TabFocus
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    FocusRing { control: lineButton; controlRadius: 5; inside: true }
                    Accessible.name: modelData.tip
                    Accessible.onPressAction: clicked()
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: modelData.tip
                    ToolTip.delay: 600
                    contentItem: Item {
                        SymbolIcon { anchors.centerIn: parent; name: modelData.symbol; size: 10; color: "white"; opacity: modelData.fade }
                    }
                    background: Item {}
                    onClicked: modelData.symbol === "pencil" ? row.renameRequested() : row.deleteRequested()
                }
            }
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: NameDisplay.text(row.name)
    Accessible.onPressAction: row.selectRequested()
}
