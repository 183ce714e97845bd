import QtQuick
import Quimo.Design

// The chip naming a folder's template role; nothing (and no space) for a
// folder that is always present.
Rectangle {
    id: root
    property string kind: "staticFolder"
    property string text: ""
    readonly property bool isRoot: kind === "templateRoot" || kind === "subTemplateRoot"
    readonly property color roleColor: kind === "subTemplateRoot" || kind === "subTemplateMember" ? "#f472b6" : "#c4a0ff"
    visible: kind !== "staticFolder" && text.length > 0
    implicitWidth: visible ? label.implicitWidth + 12 : 0
    implicitHeight: visible ? label.implicitHeight + 4 : 0
    radius: height / 2
    color: Qt.rgba(roleColor.r, roleColor.g, roleColor.b, 0.1)
    border.width: 0.5
    border.color: Qt.rgba(roleColor.r, roleColor.g, roleColor.b, 0.3)
    NameText {
        id: label
        anchors.centerIn: parent
        name: root.text
        font.family: Design.fontFamily
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: root.isRoot ? 0.8 : 0.2
        color: root.roleColor
    }
}
