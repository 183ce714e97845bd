import QtQuick
import Quimo.Design

// A pill's symbol and label, as a pill draws them and as the banner's width
// measure lays them out (without the pill's glass, pointer and motion, which
// change nothing of its size).
Row {
    id: face
    property string label
    property string icon
    // When set, the widest the label may grow before it is cut at its end.
    property real maxLabelWidth: -1
    property real level: 0.55
    // The room a pill leaves around its face.
    readonly property real padWidth: 16
    readonly property real padHeight: 10

    spacing: 4
    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: face.icon
        size: face.icon === "QuimoSF" ? 11 : 10
        color: Qt.rgba(1, 1, 1, face.level)
    }
    BannerLabel {
        objectName: "pillLabel"
        anchors.verticalCenter: parent.verticalCenter
        // A suggestion's label is the service's: plain text, never markup.
        text: face.label
        textFormat: Text.PlainText
        size: 11
        level: face.level
        maximumLineCount: 1
        elide: face.maxLabelWidth > 0 ? Text.ElideRight : Text.ElideNone
        width: face.maxLabelWidth > 0 ? Math.min(implicitWidth, face.maxLabelWidth) : implicitWidth
    }
}
