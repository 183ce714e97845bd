import QtQuick
import Quimo.Banner
import Quimo.Design

// While the banner listens: stop, the level meter, and the other ways on.
Row {
    id: controls
    objectName: "listeningControls"
    required property BannerModel banner
    readonly property var live: banner.live
    spacing: 8
    width: parent ? parent.width : 0
    Item {
        objectName: "stopButton"
        width: 28
        height: 28
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Stop recording")
        SymbolIcon { anchors.centerIn: parent; name: "stop.circle.fill"; size: 24; color: Qt.rgba(1, 1, 1, 0.85) }
        MouseArea { anchors.fill: parent; onClicked: controls.banner.trigger("finishCapture") }
    }
    LiveWaveform {
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        banner: controls.banner
        level: controls.live ? controls.live.audioLevel : 0
        countdown: controls.live ? controls.live.finishCountdown : -1
    }
    Item {
        // Takes what is left; in a narrow card (the first run's 360-point
        // example) it shrinks to nothing, the row's own spacing still keeping
        // the pills apart, so they keep their full labels inside the card.
        width: Math.max(0, controls.width - 28 - 44 - 24 - pills.implicitWidth)
        height: 1
    }
    PillRow {
        id: pills
        objectName: "listeningPills"
        anchors.verticalCenter: parent.verticalCenter
        banner: controls.banner
        pillModel: controls.banner.listeningPills
    }
}
