import QtQuick
import QtQuick.Controls
import Quimo.Design

// The recorder chip: shows the shortcut, and a click starts taking a new one
// (the next modifier + key). Losing focus or going away ends a recording
// without writing anything.
AbstractButton {
    id: chip
    required property HotkeySettings recorder
    readonly property bool recording: recorder.recording
    property int fontSize: 14
    // Shown instead of the shortcut while idle, drawn as an underlined link
    // (where the shortcut itself is shown beside the chip).
    property string idleText: ""
    readonly property bool asLink: idleText.length > 0
    objectName: "shortcutChip"
    focusPolicy: Qt.StrongFocus
    padding: 0
    implicitWidth: chipText.implicitWidth + 24
    implicitHeight: chipText.implicitHeight + 12
    ToolTip.visible: hovered
    ToolTip.text: recording ? "Press any modifier + key combo. Escape to cancel." : "Click to record new shortcut"
    Accessible.name: chipText.text
    Component.onDestruction: recorder.stopRecording()
    onClicked: {
        recorder.toggleRecording()
        if (recorder.recording)
            forceActiveFocus()
    }
    onActiveFocusChanged: if (!activeFocus) recorder.stopRecording()
    // Return and Enter start a recording as Space does; while recording they
    // are keys like any other, for the recorder to take.
    Keys.onReturnPressed: event => { event.accepted = !chip.recording; if (event.accepted) chip.clicked() }
    Keys.onEnterPressed: event => { event.accepted = !chip.recording; if (event.accepted) chip.clicked() }
    Keys.onPressed: event => event.accepted = chip.recorder.handleKeyWithScanCode(event.key, event.modifiers, event.nativeScanCode)
    Keys.onReleased: event => event.accepted = chip.recorder.handleKeyRelease(event.key, event.modifiers, event.nativeScanCode)
    contentItem: Text {
        id: chipText
        textFormat: Text.PlainText
        objectName: "shortcutText"
        text: chip.recording ? (chip.asLink ? (chip.recorder.heldText || "Press your shortcut…") : "Press shortcut...")
                             : (chip.asLink ? chip.idleText : chip.recorder.displayString)
        font.family: chip.asLink ? Design.fontFamily : "monospace"
        font.underline: chip.asLink && !chip.recording
        font.pixelSize: chip.fontSize
        font.weight: Font.DemiBold
        color: Qt.rgba(1, 1, 1, 0.85)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    FocusRing { control: chip; controlRadius: 6 }
    background: Rectangle {
        visible: !chip.asLink || chip.recording
        radius: 6
        color: Qt.rgba(1, 1, 1, chip.recording ? 0.10 : 0.06)
        border.width: chip.recording ? 1 : 0.5
        border.color: Qt.rgba(1, 1, 1, chip.recording ? 0.22 : 0.10)
    }
}
