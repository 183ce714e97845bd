import QtQuick
import Quimo.Banner
import Quimo.Design

// The words recognised so far, in italics with a blinking caret; at most
// four lines tall, the earliest lines scrolling out at the top.
Item {
    id: box
    objectName: "liveTranscript"
    required property BannerModel banner
    readonly property string transcript: banner.live ? banner.live.transcript : ""
    readonly property bool dimmed: transcript.length === 0
    readonly property string shownText: dimmed ? "Listening\u2026" : transcript
    property bool caretOn: true

    implicitHeight: measure.implicitHeight
    clip: true

    function paragraph(caret) {
        const escape = s => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        return "<i><font color=\"" + (dimmed ? "#59ffffff" : "#9effffff") + "\">" + escape(shownText)
            + "</font></i><font color=\"" + (caret ? "#9effffff" : "#00ffffff") + "\"> \u258F</font>"
    }

    // Keeps the box's height: the paragraph within four lines, caret included.
    Text {
        id: measure
        width: box.width
        opacity: 0
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        maximumLineCount: 4
        font.family: Design.fontFamily
        font.pixelSize: 13
        text: box.paragraph(false)
    }
    Text {
        objectName: "transcriptText"
        width: box.width
        anchors.bottom: measure.bottom
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        font.family: Design.fontFamily
        font.pixelSize: 13
        text: box.paragraph(box.caretOn)
    }
    Timer {
        running: box.visible
        repeat: true
        interval: 550
        onTriggered: box.caretOn = !box.caretOn
    }
}
