import QtQuick
import Quimo.Banner

// An arriving file's name, with "downloading…" beside it while it settles.
Row {
    id: header
    required property BannerModel banner
    property bool animated: false
    // The drag-copy footer's rows: the name drags the file's staged copy.
    property var copies: null
    spacing: 6
    width: parent ? parent.width : 0
    BannerLabel {
        objectName: "title"
        text: header.banner.title
        size: 13
        weight: Font.DemiBold
        maximumLineCount: 1
        elide: Text.ElideMiddle
        width: Math.min(implicitWidth, Math.max(0, header.width - downloadingText.implicitWidth - 6))
        FileCopyArea { anchors.fill: parent; copies: header.copies }
    }
    BannerLabel {
        id: downloadingText
        objectName: "downloading"
        anchors.verticalCenter: parent.verticalCenter
        text: "downloading\u2026"
        size: 11
        level: 0.55
        // Keeps its place while hidden, so the name never moves.
        opacity: header.banner.downloading ? 1 : 0
        Behavior on opacity {
            enabled: header.animated
            NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
        }
    }
}
