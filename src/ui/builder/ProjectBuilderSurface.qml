import QtQuick
import Quimo.Builder
import Quimo.Design

// The wizard on the chat surface: the view of the step the surface mode names.
Item {
    id: root
    required property ProjectBuilderController controller
    Loader {
        anchors.fill: parent
        sourceComponent: [null, one, two, three, four][root.controller.step] ?? null
    }
    Component { id: one; ProjectBuilderStepOneView { objectName: "projectBuilderStep1"; controller: root.controller } }
    Component { id: two; ProjectBuilderStepTwoView { objectName: "projectBuilderStep2"; controller: root.controller } }
    Component { id: three; ProjectBuilderStepThreeView { objectName: "projectBuilderStep3"; controller: root.controller } }
    Component { id: four; ProjectBuilderStepFourView { objectName: "projectBuilderStep4"; controller: root.controller } }
}
