import QtQuick
import Quimo.Design

// A flow's steps on the fixed canvas: the current step's screen, made afresh
// on every step change and slid in from the side it comes from.
Item {
    id: canvasHost
    required property var flow
    // step -> file name of its screen
    required property var stepFiles
    // step -> extra initial properties of its screen
    property var stepProperties: (step) => ({})

    function showStep() {
        const props = Object.assign({ flow: flow }, stepProperties(flow.currentStep))
        stepLoader.setSource("qrc:/Quimo/Onboarding/" + stepFiles[flow.currentStep], props)
    }
    Connections {
        target: canvasHost.flow
        function onStepChanged() {
            canvasHost.handOver = true
            canvasHost.showStep()
        }
    }
    Component.onCompleted: showStep()
    // The control that held the keyboard went with the step it was on (Back,
    // Continue): the new step takes the keyboard, unless it gave it to a
    // control of its own already or the person took it elsewhere. The first
    // step, which took the place of no other, leaves it where it is.
    property bool handOver: false
    function keysToStep() {
        if (!handOver)
            return
        handOver = false
        const now = Window.activeFocusItem
        const step = stepLoader.item
        if (step && step.takeKeys && (!now || now === Window.contentItem || now === stepLoader))
            step.takeKeys()
    }

    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.18) }

    Item {
        id: canvas
        width: 1100
        height: 700
        anchors.centerIn: parent
        scale: Math.min(1, canvasHost.width / width, canvasHost.height / height)
        clip: true

        Loader {
            id: stepLoader
            objectName: "stepLoader"
            width: canvas.width
            height: canvas.height
            // The step is in its place: loaded, and done sliding and fading in.
            readonly property bool settled: status === Loader.Ready && !slide.running && !fade.running
            onLoaded: {
                Qt.callLater(canvasHost.keysToStep)
                if (Design.reduceMotion)
                    return
                slide.from = canvasHost.flow.advancingForward ? 60 : -60
                slide.restart()
                fade.restart()
            }
        }
        NumberAnimation { id: slide; target: stepLoader; property: "x"; to: 0; duration: 350; easing.type: Easing.OutCubic }
        NumberAnimation { id: fade; target: stepLoader; property: "opacity"; from: 0; to: 1; duration: 250 }
    }
}
