import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Banner
import Quimo.DragCopy

// One history record as a line: what happened to which file, from where to
// where, what caused it and how long ago; on hover the Undo button. It draws
// the texts its model row carries and asks its list for the undo. Dragging
// the line drags out a copy of its file; the list previews the pointed row
// with Space.
Item {
    id: row
    required property int index
    required property string entryId
    required property string filename
    required property string originalFilename
    required property string fileExtension
    required property string action
    required property string sourceLabel
    required property string destinationLabel
    required property string trashText
    required property string returnedName
    required property string triggerLabel
    required property string timeLabel
    required property string projectName
    required property string projectColor
    required property string voiceQuote
    required property bool isUndone
    required property bool inactive
    // The record is about a folder: it shows a folder, not a file's type.
    required property bool aboutFolder
    required property string undoHelp
    required property bool undoEnabled
    required property bool undoDimmed
    // Why the last Undo was refused; empty when it was not.
    required property string undoRefusal
    // The row last clicked: it shows its actions as a hovered one does, for
    // the keyboard and assistive tools.
    property bool selected: false
    readonly property bool showsActions: hovered || selected
    // The row is where the keyboard is in its list: it shows the focus look.
    property bool keyFocus: false
    // Where the file is now, asked when a drag begins.
    property var filePathOf: null
    // The History screen's line also names the project and the spoken
    // request; the dashboard's shorter line leaves them out.
    property bool detailed: true

    signal undoRequested(int index)
    signal revealRequested(int index)
    signal openRequested(int index)
    signal askRequested(int index)
    // Asked when the row shows, when the pointer enters it and when files moved.
    signal recheckRequested(int index)
    // The pointer entered the row (hovered) or left it, or clicked it.
    signal pointed(int index, bool hovered, bool clicked)
    Component.onCompleted: recheckRequested(index)
    onHoveredChanged: {
        if (hovered)
            recheckRequested(index)
        pointed(index, hovered, false)
    }
    Accessible.role: Accessible.ListItem
    Accessible.name: NameDisplay.text(filename)
    Accessible.selected: selected
    Accessible.onPressAction: pointed(index, hovered, true)

    readonly property bool hovered: hover.hovered
    readonly property real textOpacity: inactive ? 0.30 : 0.85

    implicitHeight: Math.max(30, texts.implicitHeight) + 14

    HoverHandler { id: hover }
    FocusRing { focused: row.keyFocus; inside: true; controlRadius: 6 }

    // The row's actions as a menu, for the menu key: the same as its buttons
    // and its name's open arrow.
    function keysBackToList() {
        const list = row.ListView.view
        const now = row.Window.activeFocusItem
        if (list && list.visible && (!now || now === row.Window.contentItem || String(now).indexOf("Overlay") >= 0))
            list.forceActiveFocus()
    }
    function openMenu() {
        if (row.inactive)
            return
        actionMenu.active = true
        actionMenu.item.popup(row, 42, row.height - 4)
    }
    Loader {
        id: actionMenu
        active: false
        sourceComponent: Menu {
            objectName: "historyRowMenu"
            // Closed with nothing else taking the keyboard (Escape, or an
            // action that opened nothing), the keyboard goes back to the list.
            onClosed: Qt.callLater(row.keysBackToList)
            MenuItem {
                text: "Open"
                enabled: row.action !== "makeFolder"
                onTriggered: row.openRequested(row.index)
            }
            MenuItem { text: "Show in your file manager"; onTriggered: row.revealRequested(row.index) }
            MenuItem { text: "Ask Quimo"; onTriggered: row.askRequested(row.index) }
            MenuItem {
                objectName: "historyMenuUndo"
                text: row.undoHelp.length > 0 ? row.undoHelp : "Undo"
                enabled: row.undoEnabled && !row.isUndone
                onTriggered: row.undoRequested(row.index)
            }
        }
    }
    TapHandler {
        onTapped: row.pointed(row.index, row.hovered, true)
        onDoubleTapped: if (!row.isUndone) row.openRequested(row.index)
    }
    DragHandler {
        objectName: "historyRowDrag"
        target: null
        enabled: !row.inactive && !!row.filePathOf
        onActiveChanged: if (active) FileCopyDrag.start(row.filePathOf(row.index))
    }

    Rectangle {
        visible: row.selected && !row.hovered
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.05)
    }

    // The hover highlight grows from the middle of the line to its width.
    Rectangle {
        id: highlight
        objectName: "historyRowHighlight"
        anchors.fill: parent
        radius: 6
        opacity: row.hovered ? 1 : 0
        transform: Scale { origin.x: highlight.width / 2; xScale: highlight.opacity }
        Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.04) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.13) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.04) }
        }
    }

    Item {
        id: chipBox
        x: 12
        width: 30
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        // Made only for a folder's line: most lines are files.
        Loader {
            active: row.aboutFolder
            anchors.fill: parent
            sourceComponent: Rectangle {
                objectName: "historyFolderChip"
                radius: 6
                color: Qt.rgba(0.984, 0.749, 0.141, 0.18)
                SymbolIcon { anchors.centerIn: parent; name: "folder.fill"; size: 16; color: "#FBBF24" }
            }
        }
        FileChip {
            visible: !row.aboutFolder
            fileExtension: row.fileExtension
            size: 30
            opacity: row.inactive ? 0.4 : 1
        }
    }

    Column {
        id: texts
        anchors.left: chipBox.right
        anchors.leftMargin: 10
        anchors.right: side.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Row {
            spacing: 4
            width: parent.width
            // A rename's old name, struck through, and its arrow: made only
            // for a rename's line.
            Loader {
                id: oldName
                active: row.action === "rename" && row.originalFilename.length > 0
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Row {
                    spacing: 4
                    NameText {
                        // Read out with the line, as it is shown.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        name: row.originalFilename
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.strikeout: true
                        color: Qt.rgba(1, 1, 1, row.inactive ? 0.20 : 0.40)
                        elide: Text.ElideMiddle
                        width: Math.min(implicitWidth, texts.width * 0.4)
                    }
                    SymbolIcon {
                        name: "arrow.right"; size: 8; color: Qt.rgba(1, 1, 1, 0.3)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            NameText {
                objectName: "historyRowName"
                name: row.filename
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                font.strikeout: row.isUndone
                color: Qt.rgba(1, 1, 1, row.inactive ? 0.30 : 0.85)
                elide: Text.ElideMiddle
                // Room is left for the old name and its arrow of a rename.
                width: Math.min(implicitWidth, parent.width - 20 - (oldName.visible ? oldName.width + 4 : 0))
            }
            SymbolIcon {
                objectName: "historyOpenButton"
                visible: !row.inactive && row.action !== "makeFolder"
                name: "arrow.up.right"; size: 9
                color: Qt.rgba(1, 1, 1, row.hovered ? 0.55 : 0.28)
                anchors.verticalCenter: parent.verticalCenter
                HoverHandler { id: openHover }
                ToolTip.visible: openHover.hovered
                ToolTip.text: "Open in default app"
                TapHandler { onTapped: row.openRequested(row.index) }
            }
        }

        // Where the item went, or, once undone, where it is back: "in" and
        // the folder it came from.
        Row {
            id: place
            objectName: "historyRowPlace"
            readonly property bool from: row.action === "move" && !row.isUndone
            readonly property bool trashed: row.action === "trash" && !row.isUndone
            // Read out with the line as one phrase, as it is shown.
            Accessible.role: Accessible.StaticText
            Accessible.name: trashed ? row.trashText
                : (from ? NameDisplay.text(row.sourceLabel) + " \u2192 " : (row.action === "makeFolder" ? "Created in " : "in "))
                  + NameDisplay.text(row.destinationLabel)
                  + (renamedOnReturn ? " as " + NameDisplay.text(row.returnedName) : "")
            // Undone under a numbered name, the old one being taken.
            readonly property bool renamedOnReturn: row.isUndone && row.returnedName.length > 0
            spacing: 4
            width: parent.width
            // The destination takes what the line's other parts leave, and
            // is cut short there, before the badge and the time.
            readonly property real destinationRoom: {
                let used = 0
                let shown = 0
                for (let i = 0; i < children.length; ++i) {
                    const part = children[i]
                    if (!part.visible)
                        continue
                    shown++
                    if (part !== destination)
                        used += part.width
                }
                return Math.max(0, width - used - spacing * Math.max(0, shown - 1))
            }
            // A text hidden is left empty: laid out for nothing, it would
            // cost every row made its time.
            NameText {
                visible: parent.from
                name: visible ? row.sourceLabel : ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.28)
                elide: Text.ElideMiddle
                width: Math.min(implicitWidth, place.width * 0.35)
            }
            SymbolIcon {
                visible: parent.from
                name: "arrow.right"; size: 7; color: Qt.rgba(1, 1, 1, 0.15)
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                visible: !parent.from && !parent.trashed
                text: row.action === "makeFolder" ? "Created in" : "in"
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, row.action === "makeFolder" ? 0.28 : 0.20)
            }
            NameText {
                id: destination
                objectName: "historyRowDestination"
                visible: !parent.trashed
                name: row.destinationLabel
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.35)
                elide: Text.ElideRight
                width: Math.min(implicitWidth, place.destinationRoom)
            }
            Text {
                textFormat: Text.PlainText
                visible: parent.renamedOnReturn
                text: "as"
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.20)
            }
            NameText {
                visible: parent.renamedOnReturn
                name: row.returnedName
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.35)
                elide: Text.ElideMiddle
                width: Math.min(implicitWidth, place.width * 0.3)
            }
            Text {
                textFormat: Text.PlainText
                visible: parent.trashed
                text: visible ? row.trashText : ""
                font: Design.small
                color: Qt.rgba(1, 1, 1, 0.55)
            }
            Rectangle {
                visible: row.detailed && row.projectName.length > 0
                width: 5; height: 5; radius: 2.5
                color: Design.hex(row.projectColor)
                anchors.verticalCenter: parent.verticalCenter
            }
            NameText {
                visible: row.detailed && row.projectName.length > 0
                name: row.projectName
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.28)
                elide: Text.ElideRight
                width: Math.min(implicitWidth, place.width * 0.25)
            }
        }

        Text {
            objectName: "historyUndoRefusal"
            visible: row.undoRefusal.length > 0
            // Read out with the line, as it is shown.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: row.undoRefusal
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Qt.rgba(0.984, 0.749, 0.141, 0.85)
            elide: Text.ElideRight
        }

        Text {
            visible: row.detailed && row.voiceQuote.length > 0
            width: parent.width
            objectName: "historyRowQuote"
            // What was said or answered, on one line: direction controls and
            // line breaks shown, not obeyed.
            text: visible ? "\u201C" + NameDisplay.text(row.voiceQuote) + "\u201D" : ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.italic: true
            color: Qt.rgba(1, 1, 1, 0.32)
            elide: Text.ElideRight
        }
    }

    Row {
        id: side
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Item {
            visible: !row.isUndone
            width: row.inactive ? (badge.visible ? badge.width : 0) : 80
            height: 24

            Rectangle {
                id: badge
                objectName: "historyRowBadge"
                // A change made by hand has nothing to name here.
                visible: row.triggerLabel.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 10
                height: badgeText.implicitHeight + 4
                radius: 3
                color: Qt.rgba(1, 1, 1, 0.06)
                // Hovered, the badge slides out to the left and fades as the buttons come in.
                opacity: row.inactive ? 0.4 : (row.showsActions ? 0 : 1)
                transform: Translate {
                    x: !row.inactive && row.showsActions ? -88 : 0
                    Behavior on x { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
                }
                Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
                Text {
                    id: badgeText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: row.triggerLabel
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
            }

            // The buttons are made when the line is pointed at or chosen, and
            // go once they have faded out: a line at rest holds none. The
            // fade is the loader's own, so that what it makes never changes
            // what decides whether it is made.
            Loader {
                id: buttons
                active: !row.inactive && (row.showsActions || opacity > 0)
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                // Faded in as the badge slides away, out as it comes back.
                opacity: !row.inactive && row.showsActions ? 1 : 0
                // Shown from the start of the fade in, so that Tab reaches
                // the buttons the moment the line is chosen.
                visible: row.showsActions || opacity > 0
                enabled: row.showsActions
                Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springSmooth } }
                sourceComponent: Row {
                    objectName: "historyRowButtons"
                    spacing: 4
                    HistoryIconButton {
                        objectName: "historyRevealButton"
                        symbol: "fileManager"; help: "Show in your file manager"
                        onClicked: row.revealRequested(row.index)
                    }
                    HistoryIconButton {
                        objectName: "historyAskButton"
                        symbol: "QuimoSF"; help: "Ask Quimo"
                        onClicked: row.askRequested(row.index)
                    }
                    HistoryIconButton {
                        objectName: "historyUndoButton"
                        symbol: "arrow.uturn.backward"; help: row.undoHelp
                        enabled: row.undoEnabled
                        opacity: row.undoDimmed ? 0.4 : 1
                        onClicked: row.undoRequested(row.index)
                    }
                }
            }
        }

        Loader {
            active: row.isUndone
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Rectangle {
                width: undoneText.implicitWidth + 10
                height: undoneText.implicitHeight + 4
                radius: 3
                color: Qt.rgba(1, 1, 1, 0.04)
                Text {
                    id: undoneText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.centerIn: parent
                    text: "UNDONE"
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.5
                    color: Qt.rgba(1, 1, 1, 0.25)
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            width: Math.max(40, implicitWidth)
            horizontalAlignment: Text.AlignRight
            anchors.verticalCenter: parent.verticalCenter
            text: row.timeLabel
            font.family: "monospace"
            font.pixelSize: 11
            color: Qt.rgba(1, 1, 1, 0.20)
        }
    }
}
