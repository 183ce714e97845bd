import QtQuick
import Quimo.Design
import Quimo.Transcript

// The placeholder answer of a running turn: the newest live status line next
// to the symbol of the tool in use; a new line rises in, the old one rises out.
ChatAssistantRow {
    id: root
    objectName: "pendingBubble"
    required property TranscriptMessage message
    // The chat's own switch to calm its activity views, besides the system's.
    property bool previewReduceMotion: false
    readonly property bool reducedMotion: Design.reduceMotion || previewReduceMotion
    readonly property color foreground: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
    showsIdentity: true

    Item {
        id: status
        objectName: "pendingStatus"
        width: parent.width
        height: Math.max(20, line.implicitHeight)
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Quimo: %1").arg(NameDisplay.text(root.message.statusText))

        SymbolIcon {
            id: icon
            objectName: "toolSymbol"
            property string shown: root.message.toolSymbol
            x: 0
            width: 16
            height: 20
            size: 12
            anchors.verticalCenter: parent.verticalCenter
            name: shown
            color: root.foreground
            Accessible.ignored: true
            // The pulse: a steady breathing of the symbol, still under reduced motion.
            SequentialAnimation on opacity {
                running: !root.reducedMotion && root.visible && Design.onScreen(root.Window.visibility)
                loops: Animation.Infinite
                NumberAnimation { to: 0.45; duration: 700; easing.type: Easing.InOutSine }
                NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutSine }
            }
        }
        TranscriptText {
            id: line
            objectName: "statusText"
            x: 24
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            // The service writes the status: shown neutralised, on at most
            // two lines, cut in the middle (the tooltip has all of it).
            text: NameDisplay.fitted(root.message.statusText, font, width, 2)
            font: Design.body
            color: root.foreground
            wrapMode: Text.Wrap
            maximumLineCount: 2
            transform: Translate { id: shift }
            // The first line simply shows; each later one rises in.
            property bool shown: false
            Component.onCompleted: shown = true
            onTextChanged: if (shown && !root.reducedMotion) rise.restart()
            ParallelAnimation {
                id: rise
                NumberAnimation { target: line; property: "opacity"; from: 0; to: 1; duration: 260 }
                NumberAnimation { target: shift; property: "y"; from: 4; to: 0; duration: 260; easing.type: Easing.OutCubic }
            }
        }
        HoverHandler { id: hover }
        ToolTipArea { objectName: "statusTooltip"; text: NameDisplay.text(root.message.statusText); shown: hover.hovered }
    }
}
