import QtQuick
import Quimo.Builder
import Quimo.Design

// The wizard on the chat surface: the view of the step the surface mode
// names, faded in on each change of step (at once under Reduce Motion).
Item {
    id: root
    required property ProjectBuilderController controller
    Loader {
        id: step
        anchors.fill: parent
        sourceComponent: root.controller ? [null, one, two, three, four][root.controller.step] ?? null : null
        onLoaded: {
            if (Design.reduceMotion)
                return
            opacity = 0
            fade.restart()
        }
    }
    NumberAnimation { id: fade; target: step; property: "opacity"; to: 1; duration: 350; easing.type: Easing.OutCubic }
    Component { id: one; ProjectBuilderStepOneView { objectName: "projectBuilderStep1"; controller: root.controller } }
    Component { id: two; ProjectBuilderStepTwoView { objectName: "projectBuilderStep2"; controller: root.controller } }
    Component { id: three; ProjectBuilderStepThreeView { objectName: "projectBuilderStep3"; controller: root.controller } }
    Component { id: four; ProjectBuilderStepFourView { objectName: "projectBuilderStep4"; controller: root.controller } }
}
