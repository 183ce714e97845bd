import QtQuick
import Quimo.Design

// An outside name (a file, folder, project, rule, template, user or device
// name) as plain text on one line: control and direction characters as
// visible escapes, a line break as a mark, bytes that are not UTF-8 escaped,
// the name isolated from what stands beside it. Views set `name`, never
// `text`.
Text {
    property string name
    text: NameDisplay.text(name)
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight
}
