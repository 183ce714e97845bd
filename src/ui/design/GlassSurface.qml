import QtQuick
import Quimo.Design

// The glass surface: a faint white fill, the content clipped to a rounded
// rectangle, and a hairline drawn inside the edge above the content.
Item {
    id: root
    property int depth: Design.Card
    // The user's contrast preference; a view may follow its own (the gallery
    // shows both side by side).
    property bool increasedContrast: Design.increasedContrast
    default property alias content: contentHolder.data
    // Content that keeps clear of the corners is cut the same by the plain
    // rectangle's clip, which needs no offscreen layer and shader.
    property bool roundedClip: true
    // The opaque colour the surface lies on, when it is known (a window's own
    // background): the faint white is then laid onto it here, and the fill is
    // drawn opaque, which costs far less to draw than blending it each frame.
    property color backdrop: "transparent"
    // The opaque colour around the surface, where it is known (the window's
    // own colour around the window-wide surface): the content is then cut at
    // the rounded corners by drawing that colour over the corners, instead of
    // by an offscreen layer and a mask. The layer would have the whole
    // surface drawn twice every frame, which the software GL renderer feels.
    property color surround: "transparent"
    // The fill is what lies beneath already: the window's own colour is made
    // the fill where it is opaque, and the surface draws only its corners (in
    // `surround`) and its hairline. A window-wide fill is drawn again in
    // every frame, and the software GL renderer spends on it about what it
    // spends on clearing the window.
    property bool filledBeneath: false

    readonly property real corner: Design.glassCornerFor(depth)
    readonly property real fillOpacity: Design.glassFillFor(depth, increasedContrast)
    // The colour of the fill: opaque where the backdrop is.
    readonly property color fill: backdrop.a === 1 ? Qt.tint(backdrop, Qt.rgba(1, 1, 1, fillOpacity))
                                                   : Qt.rgba(1, 1, 1, fillOpacity)

    Item {
        id: clipped
        anchors.fill: parent
        // The rounded clip is a shader; the software renderer (no GPU, or an
        // offscreen platform) has none, and there the clip is the plain rectangle
        // so that the content still shows.
        readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown
        // A surface without content is its rounded fill alone and needs no
        // clip: no offscreen layer is made for it (a pill has none).
        readonly property bool clips: contentHolder.children.length > 0
        readonly property bool covered: clips && root.roundedClip && root.surround.a === 1
        readonly property bool rounded: clips && shaders && root.roundedClip && !covered
        clip: clips && !rounded
        layer.enabled: rounded
        layer.effect: ShaderEffect {
            property vector2d size: Qt.vector2d(width, height)
            property real radius: root.corner
            fragmentShader: "qrc:/Quimo/Design/shaders/roundedmask.frag.qsb"
        }
        // Where the corners are cut in the surrounding colour, the fill is
        // a plain rectangle under that cut: an opaque one is then drawn
        // without blending.
        Rectangle {
            visible: !root.filledBeneath
            anchors.fill: parent
            radius: clipped.covered ? 0 : root.corner
            antialiasing: !clipped.covered
            color: root.fill
        }
        Item {
            id: contentHolder
            anchors.fill: parent
        }
    }
    // The corners cut in the surrounding colour: a frame whose inner edge is
    // the rounded rectangle and whose straight sides lie outside the surface.
    Rectangle {
        readonly property real reach: root.corner
        visible: clipped.covered
        x: -reach
        y: -reach
        width: parent.width + 2 * reach
        height: parent.height + 2 * reach
        radius: root.corner + reach
        antialiasing: true
        color: "transparent"
        border.width: reach
        border.color: root.surround
    }
    Rectangle {
        anchors.fill: parent
        radius: root.corner
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, Design.glassBorderFor(root.increasedContrast))
    }
}
