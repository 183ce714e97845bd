import QtQuick
import QtQuick.Controls
import Quimo.Design

// Opens the online user guide in the default browser. The full form shows a
// symbol, "Help & user guide" and an outward arrow; the compact form the symbol only.
AbstractButton {
    id: link

    property bool compact: false
    property bool increasedContrast: Design.increasedContrast
    property bool hoverLook: hovered
    readonly property string title: "Help & user guide"
    readonly property color labelColor: Qt.rgba(1, 1, 1, hoverLook || increasedContrast ? 0.85 : 0.55)

    hoverEnabled: true
    leftPadding: compact ? 0 : 8
    rightPadding: compact ? 0 : 8
    implicitWidth: compact ? Math.max(28, row.implicitWidth) : row.implicitWidth + leftPadding + rightPadding
    implicitHeight: compact ? Math.max(28, row.implicitHeight) : Math.max(44, row.implicitHeight)

    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: title + " — opens in your browser"
    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.description: "Opens the Quimo user guide in your default browser"

    onClicked: QuimoHelp.openGuide()
    // Return and Enter press it as Space does.
    Keys.onReturnPressed: event => { event.accepted = true; link.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; link.clicked() }

    FocusRing { control: link; controlRadius: 6 }
    background: Rectangle {
        radius: 6
        color: Qt.rgba(1, 1, 1, link.pressed ? 0.12 : (link.hoverLook ? 0.06 : 0))
        Behavior on color {
            enabled: !Design.reduceMotion
            SpringColorAnimation { spring: Design.springQuick }
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "questionmark.circle"
                size: link.compact ? Design.body.pixelSize : Design.small.pixelSize
                color: link.labelColor
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: !link.compact
                text: link.title
                font: Design.small
                color: link.labelColor
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !link.compact
                name: "arrow.up.right"
                size: Design.nano.pixelSize
                color: link.labelColor
            }
        }
    }
}
