import QtQuick
import Quimo.Banner
import Quimo.Design

// The tag that marks files arriving as one group, the same on the banner's
// card and in the tray: the stack symbol and the label in the accent colour
// on an accent-tinted pill.
Rectangle {
    id: tag
    property string label
    readonly property color ink: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.9)

    objectName: "groupTag"
    width: tagRow.implicitWidth + 12
    height: tagRow.implicitHeight + 6
    radius: height / 2
    color: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.12)
    Row {
        id: tagRow
        anchors.centerIn: parent
        spacing: 3
        SymbolIcon {
            objectName: "groupTagSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: "rectangle.stack"
            size: 8
            color: tag.ink
        }
        BannerLabel {
            objectName: "groupTagLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: tag.label
            size: 9
            weight: Font.DemiBold
            font.letterSpacing: 0.2
            color: tag.ink
        }
    }
}
