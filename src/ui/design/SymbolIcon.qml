import QtQuick
import Qt5Compat.GraphicalEffects

// A system-style symbol from the bundled icon set, tinted with `color`.
// `name` uses the application's symbol names ("mic.fill", "eye", ...).
Item {
    id: root
    property string name
    property color color: "white"
    property real size: 13

    // Symbol names used by the screens, mapped to the bundled drawings.
    readonly property var symbolFiles: ({
        "externaldrive.badge.exclamationmark": "externaldrive-exclamation",
        "mic.fill": "mic-fill",
        "eye": "eye",
        "pause.circle.fill": "pause-circle-fill",
        "macwindow": "macwindow",
        "tray.and.arrow.down": "tray-arrow-down",
        "power": "power",
        "questionmark.circle": "questionmark-circle",
        "arrow.up.right": "arrow-up-right",
        "QuimoSF": "quimo-glyph"
    })
    readonly property string file: symbolFiles[name] !== undefined ? symbolFiles[name] : ""

    implicitWidth: size
    implicitHeight: size
    visible: file.length > 0

    Image {
        id: glyph
        anchors.fill: parent
        source: root.file.length > 0 ? "icons/" + root.file + ".svg" : ""
        sourceSize: Qt.size(root.width * 2, root.height * 2)
        smooth: true
        visible: false
    }
    ColorOverlay {
        anchors.fill: glyph
        source: glyph
        color: root.color
    }
}
