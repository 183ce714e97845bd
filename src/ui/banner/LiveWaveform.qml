import QtQuick
import Quimo.Banner
import Quimo.Design

// Seven thin bars that rise with the microphone level, pulse while the user
// is silent, and a thin bar underneath that shrinks in the last moment
// before the capture finishes by itself.
Item {
    id: wave
    objectName: "liveWaveform"
    // What shapes the bars: the banner's model on the banner, else the same
    // shapes without one.
    property QtObject banner: WaveformShape {}
    property real level: 0
    property bool showsIdlePulse: true
    // Seconds left; negative while no countdown runs.
    property real countdown: -1
    property real time: 0

    implicitWidth: 39
    implicitHeight: 28

    Timer {
        // At most thirty redraws a second, only while on screen.
        running: wave.visible && Design.onScreen(wave.Window.visibility) && wave.showsIdlePulse && !wave.banner.levelActive(wave.level)
        repeat: true
        interval: 33
        onTriggered: wave.time = Date.now() / 1000
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Repeater {
            model: 7
            delegate: Rectangle {
                required property int index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: 3
                radius: 1.5
                height: wave.banner.barHeight(wave.level, index, wave.time, wave.showsIdlePulse)
                color: Qt.rgba(1, 1, 1, wave.banner.levelActive(wave.level) ? 0.85 : 0.42)
                Behavior on height {
                    enabled: !Design.reduceMotion && wave.banner.levelActive(wave.level)
                    SpringAnimation { spring: 5; damping: 0.35; mass: 1 }
                }
            }
        }
    }
    Rectangle {
        objectName: "countdownBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height + 3
        height: 2
        radius: 1
        width: 39 * wave.banner.countdownFraction(Math.max(wave.countdown, 0))
        color: Qt.rgba(1, 1, 1, 0.35)
        opacity: wave.countdown >= 0 ? 1 : 0
        Behavior on opacity {
            enabled: !Design.reduceMotion
            SpringNumberAnimation { spring: Design.springQuick }
        }
    }
}
