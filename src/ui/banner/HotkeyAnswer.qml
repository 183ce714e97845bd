import QtQuick
import Quimo.Answer
import Quimo.Banner
import Quimo.Design

// The answer to a hotkey question. With an answer card, the card leads and
// the spoken answer becomes a small caption under it; without one, the spoken
// answer leads and any other presentation (files, folders) follows it. The
// question itself is not repeated.
Column {
    id: answer
    required property BannerModel banner
    spacing: 8

    PresentationView {
        objectName: "leadingPresentation"
        visible: answer.banner.hasAnswerCard
        width: answer.width
        model: answer.banner.answerPresentation
        onPreview: path => QuickLook.toggle(path)
    }
    BannerLabel {
        objectName: "voice"
        text: answer.banner.voiceQuote
        size: answer.banner.hasAnswerCard ? 13 : Design.body.pixelSize
        level: answer.banner.hasAnswerCard ? 0.35 : 0.85
        weight: Font.Normal
        font.italic: answer.banner.hasAnswerCard
        wrapMode: Text.Wrap
        maximumLineCount: answer.banner.hasAnswerCard ? 2 : 3
        elide: Text.ElideRight
        width: answer.width
    }
    PresentationView {
        objectName: "trailingPresentation"
        visible: !answer.banner.hasAnswerCard && answer.banner.answerPresentationShown
        width: answer.width
        model: answer.banner.answerPresentation
        onPreview: path => QuickLook.toggle(path)
    }
}
