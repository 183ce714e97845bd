import QtQuick
import Quimo.Design

// The design's typefaces drawn once each, out of sight, one a frame, once
// `running` turns true (after the window's first frame): the first text shown
// in a face makes that face's glyphs while its frame is drawn, and grows the
// texture that holds them (copying all it held) with each new run of
// letters, so that the first visit to each screen waited on it. The glyphs
// stay with the window once made. The software renderer keeps no such
// textures, and there nothing is drawn.
Item {
    id: warm
    property bool running: false
    // The face drawn in the next frame: none (-1) until a frame has passed
    // since `running` turned true, and faces.length once all are drawn.
    property int face: -1
    readonly property var faces: [Design.body, Design.small, Design.caption, Design.heading, Design.micro, Design.nano,
                                  Design.title, Design.display, Design.monoCaption, Design.onboardingBody,
                                  Design.onboardingHeadline, Qt.font({ family: Design.fontFamily, pixelSize: 12 })]
    // Whether the renderer keeps glyph textures (a test sets it offscreen).
    property bool needed: GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown
    readonly property bool drawing: running && needed && face < faces.length
    readonly property string letters: {
        let all = ""
        for (let c = 0x20; c < 0x7f; ++c)
            all += String.fromCharCode(c)
        return all + "—…·’“”×→•–"
    }

    // Clipped to one pixel: drawn, and never seen.
    width: 1
    height: 1
    clip: true
    Loader {
        active: warm.drawing && warm.face >= 0
        sourceComponent: Text {
            text: warm.letters
            textFormat: Text.PlainText
            font: warm.faces[warm.face]
            // Clipped away in any case, and nearly clear besides.
            color: Qt.rgba(1, 1, 1, 0.01)
        }
    }
    // A window with nothing to draw draws no frame to count.
    onDrawingChanged: if (drawing && Window.window) Window.window.update()
    Connections {
        target: warm.Window.window
        enabled: warm.drawing
        function onFrameSwapped() { ++warm.face }
    }
}
