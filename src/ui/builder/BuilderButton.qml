import QtQuick
import QtQuick.Controls
import Quimo.Design

// A plain wizard button: a label row on a faint rounded fill. `busy` shows a
// small spinner before the text and hides the trailing symbol.
Rectangle {
    id: root
    property string text
    property string leadingSymbol: ""
    property string trailingSymbol: ""
    property bool busy: false
    property bool active: true
    property real fillOn: 0.1
    property real fillOff: 0.055
    property real textOn: 0.85
    property real textOff: 0.22
    property color tint: "white"
    property color fill: "white"
    property int pointSize: 13
    property real padX: 20
    signal clicked()

    implicitWidth: row.implicitWidth + 2 * padX
    implicitHeight: row.implicitHeight + 18
    radius: 10
    color: Qt.rgba(fill.r, fill.g, fill.b, active ? fillOn : fillOff)
    readonly property color labelColor: Qt.rgba(tint.r, tint.g, tint.b, active ? textOn : textOff)

    // A button to assistive tools too, pressed as a click presses it; an
    // inactive one does nothing.
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: if (root.active) root.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: root.leadingSymbol.length > 0 ? 9 : 12
        // Made only while busy: most buttons never spin.
        Loader {
            active: root.busy
            visible: active
            width: active ? 14 : 0
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: BusyIndicator { objectName: "spinner"; running: true; width: 14; height: 14 }
        }
        SymbolIcon {
            visible: root.leadingSymbol.length > 0 && !root.busy
            name: root.leadingSymbol
            size: 12
            color: root.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: root.text
            font.family: Design.fontFamily
            font.pixelSize: root.pointSize
            font.weight: Font.DemiBold
            color: root.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
        SymbolIcon {
            visible: root.trailingSymbol.length > 0 && !root.busy
            name: root.trailingSymbol
            size: 12
            color: root.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.active
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    PressKeys { objectName: "buttonKeys"; enabled: root.active; radius: root.radius; onPressed: root.clicked() }
}
