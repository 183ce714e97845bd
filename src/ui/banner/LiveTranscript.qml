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

    // Four lines at most: every line of the paragraph is equally tall.
    implicitHeight: words.lineCount > 4 ? words.implicitHeight * 4 / words.lineCount : words.implicitHeight
    clip: true

    // The words and the caret are laid out as one paragraph, so the caret
    // keeps its place after the last word; each item draws its own half and
    // leaves the other transparent. The words are the speech service's: shown
    // as the name display shows outside text (a direction control visible,
    // never applied), then escaped, so nothing in them is markup.
    function paragraphMarkup(wordsColor, caretColor) {
        const escape = s => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        const words = dimmed ? shownText : NameDisplay.prose(shownText)
        return "<i><font color=\"" + wordsColor + "\">" + escape(words)
            + "</font></i><font color=\"" + caretColor + "\"> \u258F</font>"
    }

    Text {
        id: words
        objectName: "transcriptText"
        width: box.width
        anchors.bottom: parent.bottom
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        font.family: Design.fontFamily
        font.pixelSize: 13
        text: box.paragraphMarkup(box.dimmed ? "#59ffffff" : "#9effffff", "#00ffffff")
    }
    // The caret blinks by its opacity alone: nothing is laid out again.
    Text {
        objectName: "transcriptCaret"
        width: box.width
        anchors.top: words.top
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        font.family: Design.fontFamily
        font.pixelSize: 13
        text: box.paragraphMarkup("#00ffffff", "#9effffff")
        opacity: box.caretOn ? 1 : 0
    }
    Timer {
        running: box.visible && Design.onScreen(box.Window.visibility)
        repeat: true
        interval: 550
        onTriggered: box.caretOn = !box.caretOn
    }
}
