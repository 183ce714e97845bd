import QtQuick

// A system-style symbol from the bundled icon set, drawn in `color`.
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
        "arrow.down.circle": "arrow-down-circle",
        "checkmark.circle.fill": "checkmark-circle-fill",
        "circle": "circle",
        "folder": "folder",
        "gearshape": "gearshape",
        "xmark": "xmark",
        "folder.fill": "folder-fill",
        "arrow.up.forward.square": "arrow-up-forward-square",
        "finder": "finder",
        "doc": "doc",
        "doc.fill": "doc-fill",
        "doc.text": "doc-text",
        "arrow.uturn.backward": "arrow-uturn-backward",
        "chevron.right": "chevron-right",
        "QuimoSF": "quimo-glyph",
        "mic": "mic",
        "keyboard": "keyboard",
        "sparkles": "sparkles",
        "stop.circle.fill": "stop-circle-fill",
        "hand.raised": "hand-raised",
        "hand.raised.fill": "hand-raised-fill",
        "arrow.clockwise": "arrow-clockwise",
        "list.bullet": "list-bullet",
        "wand.and.stars": "wand-and-stars",
        "arrow.up.circle.fill": "arrow-up-circle-fill",
        "ellipsis": "ellipsis",
        "exclamationmark.circle.fill": "exclamationmark-circle-fill",
        "arrow.turn.down.right": "arrow-turn-down-right",
        "rectangle.stack.badge.minus": "rectangle-stack-badge-minus",
        "arrow.up.forward": "arrow-up-forward",
        "bubble.left": "bubble-left",
        "trash": "trash",
        "folder.badge.plus": "folder-badge-plus",
        "doc.badge.plus": "doc-badge-plus",
        "clock": "clock",
        "arrow.right": "arrow-right",
        "magnifyingglass": "magnifyingglass",
        "info.circle": "info-circle",
        "slider.horizontal.3": "slider-horizontal-3",
        "arrow.right.doc.on.clipboard": "arrow-right-doc"
    })
    readonly property string file: symbolFiles[name] !== undefined ? symbolFiles[name] : ""

    implicitWidth: size
    implicitHeight: size
    visible: file.length > 0

    Image {
        anchors.fill: parent
        // Drawn at twice the size so the symbol stays sharp on dense screens.
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        source: root.file.length > 0 ? "image://symbol/" + root.file + "/" + root.color : ""
        smooth: true
        mipmap: true
    }
}
