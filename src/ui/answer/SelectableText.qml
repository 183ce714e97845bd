import QtQuick
import Quimo.Answer
import Quimo.Design

// Answer text the user can select and copy, plain like AnswerText. A
// read-only editor is left off the accessibility tree unless it says what it
// is: a screen reader reads it as a label, its words as shown.
TextEdit {
    property real level: 0.85
    property int size: 13
    property int weight: Font.Normal
    property bool mono: false

    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    activeFocusOnPress: false
    color: Qt.rgba(1, 1, 1, level)
    selectionColor: Qt.rgba(1, 1, 1, 0.25)
    selectedTextColor: color
    font.family: mono ? Design.monoCaption.family : Design.fontFamily
    font.pixelSize: size
    font.weight: weight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
