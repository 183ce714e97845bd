import QtQuick
import Quimo.Design

// The line that sums up a turn's work and opens into its steps. Without steps
// it is a plain label that cannot be opened.
Column {
    id: root
    objectName: "activityDisclosure"
    property var steps: []
    property string title
    property bool expanded: false
    property bool previewReduceMotion: false
    readonly property bool reducedMotion: Design.reduceMotion || previewReduceMotion
    readonly property color foreground: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
    readonly property bool hasSteps: steps.length > 0
    spacing: 4

    Item {
        id: header
        objectName: "activityHeader"
        width: root.width
        // A 44-tall target that takes 16 less room.
        height: 28
        Accessible.role: root.hasSteps ? Accessible.Button : Accessible.StaticText
        Accessible.name: root.hasSteps ? (root.expanded ? qsTr("Hide activity: %1").arg(root.title)
                                                        : qsTr("Show activity: %1").arg(root.title))
                                       : root.title
        Accessible.description: root.hasSteps ? (root.expanded ? qsTr("Expanded") : qsTr("Collapsed")) : ""
        Accessible.onPressAction: if (root.hasSteps) root.expanded = !root.expanded

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            SymbolIcon {
                objectName: "activityIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: root.title === "Thought process" ? "list.bullet" : "clock"
                size: 11
                color: root.foreground
            }
            TranscriptText {
                objectName: "activityTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                font: Design.caption
                color: root.foreground
            }
            SymbolIcon {
                objectName: "chevron"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.hasSteps
                name: "chevron.right"
                size: 9
                color: root.foreground
                rotation: root.expanded ? 90 : 0
                Behavior on rotation {
                    enabled: !root.reducedMotion
                    SpringNumberAnimation { spring: Design.springQuick }
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.hasSteps
            cursorShape: root.hasSteps ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: root.expanded = !root.expanded
        }
    }
    Column {
        id: stepList
        objectName: "activitySteps"
        visible: root.expanded && root.hasSteps
        x: 4
        width: root.width - 4
        spacing: 8
        opacity: visible ? 1 : 0
        Behavior on opacity {
            enabled: !root.reducedMotion
            NumberAnimation { duration: 180 }
        }
        Repeater {
            model: root.steps
            delegate: Row {
                required property string modelData
                spacing: 8
                width: stepList.width
                Rectangle {
                    y: stepText.baselineOffset - 5
                    width: 4
                    height: 4
                    radius: 2
                    color: root.foreground
                    Accessible.ignored: true
                }
                TranscriptText {
                    id: stepText
                    objectName: "stepText"
                    width: stepList.width - 12
                    text: NameDisplay.text(modelData)
                    font: Design.caption
                    color: root.foreground
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
