import QtQuick
import Quimo.Design

// Why a chooser did not open, in the screen that asked for it.
Text {
    required property FilePicker picker
    objectName: "filePickerNote"
    visible: text !== ""
    text: picker.error
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: Design.fontFamily
    font.pixelSize: 11
    color: Qt.rgba(0.976, 0.451, 0.086, 0.9)
}
