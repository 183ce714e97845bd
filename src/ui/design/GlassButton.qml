import QtQuick
import QtQuick.Controls
import Quimo.Design

// The standard push button: a rounded glass rectangle with an optional symbol
// and a label, in the primary, secondary or destructive style.
AbstractButton {
    id: control

    enum Style { Primary, Secondary, Destructive }

    property string label
    property int style: GlassButton.Style.Primary
    property string symbol
    property bool disabled: false
    // Drawn as under the pointer (the pointer itself, or the gallery showing the state).
    property bool hoverLook: hovered
    // The action runs on `clicked`, which a disabled button never emits.

    readonly property bool isDestructive: style === GlassButton.Style.Destructive
    readonly property color baseColor: isDestructive ? Design.error : "white"
    readonly property real labelOpacity: isDestructive ? 0.9 : (style === GlassButton.Style.Primary ? 0.85 : 0.55)
    readonly property real restFill: isDestructive ? 0.08 : (style === GlassButton.Style.Primary ? 0.16 : 0.06)
    readonly property real hoverFill: restFill + 0.04
    readonly property real borderOpacity: isDestructive ? 0.2 : 0.08
    readonly property color labelColor: Qt.rgba(baseColor.r, baseColor.g, baseColor.b, labelOpacity)

    enabled: !disabled
    hoverEnabled: true
    opacity: disabled ? 0.2 : 1
    // The room the label asks for on one line, whatever it is given.
    readonly property real symbolRoom: symbol.length > 0 ? 13 + 8 : 0
    implicitWidth: Math.max(44, symbolRoom + labelText.implicitWidth + 32)
    implicitHeight: Math.max(44, row.implicitHeight + 14)
    scale: pressed ? 0.98 : 1
    Behavior on scale {
        enabled: !Design.reduceMotion
        SpringNumberAnimation { spring: Design.springQuick }
    }

    Accessible.name: label
    // Assistive tools press it as a click does; a disabled button does nothing.
    Accessible.onPressAction: if (control.enabled) control.clicked()

    // Return presses a focused button as Space does.
    Keys.onReturnPressed: event => { event.accepted = true; if (control.enabled) control.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; if (control.enabled) control.clicked() }
    FocusRing { control: control }

    background: Rectangle {
        radius: 10
        color: Qt.rgba(control.baseColor.r, control.baseColor.g, control.baseColor.b,
                       (control.hoverLook ? control.hoverFill : control.restFill) + (control.pressed ? 0.08 : 0))
        border.width: 0.5
        border.color: Qt.rgba(control.baseColor.r, control.baseColor.g, control.baseColor.b, control.borderOpacity)
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.symbol
                visible: control.symbol.length > 0
                size: 13
                color: control.labelColor
            }
            Text {
                id: labelText
                objectName: "buttonLabel"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                // A button narrower than its label (a narrow column) wraps the
                // label inside itself, symbol and all, rather than letting
                // both run past its edges.
                width: Math.min(implicitWidth, Math.max(0, control.availableWidth - 32 - control.symbolRoom))
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: control.label
                color: control.labelColor
                font.family: Design.body.family
                font.pixelSize: Design.body.pixelSize
                font.weight: Font.DemiBold
            }
        }
    }
}
