import QtQuick
import Quimo.Answer
import QtQuick.Layouts

// One line of an answer's breakdown: a dim label and a brighter value, both
// brighter and heavier for emphasised lines and the total.
RowLayout {
    id: line
    property var row: ({})
    property bool strong: false
    spacing: 8
    AnswerText {
        objectName: "label"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
        text: line.row.label || ""
        size: 13
        weight: line.strong ? Font.Medium : Font.Normal
        level: line.strong ? 0.92 : 0.55
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    SelectableText {
        objectName: "value"
        Layout.alignment: Qt.AlignBaseline
        Layout.maximumWidth: line.width * 0.6
        Layout.leftMargin: 8
        text: line.row.value || ""
        size: 13
        weight: line.strong ? Font.Medium : Font.Normal
        level: line.strong ? 0.92 : 0.85
        wrapMode: TextEdit.NoWrap
        clip: true
    }
}
