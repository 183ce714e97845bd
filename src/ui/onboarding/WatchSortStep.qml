import QtQuick
import QtQuick.Layouts
import Quimo.Banner
import Quimo.Design
import Quimo.Onboarding

// How a new arrival is handled, shown before it is chosen: a click on a
// made-up download plays the real arrival banner through the chosen mode.
// Nothing on disk is touched; the choice leaves only through Continue.
OnboardingStep {
    id: step
    required property var flow
    objectName: "watchAndSortStep"
    title: "Something drops into Downloads."
    body: "Watch how Quimo handles both."
    forwardLabel: "Continue \u2192"
    onForward: flow.chooseArrivalMode(demo.selectedMode)
    onBackward: flow.back("watchAndSort")

    WatchSortDemo {
        id: demo
        objectName: "watchSortDemo"
        Component.onCompleted: if (step.flow.arrivalMode) selectedMode = step.flow.arrivalMode
    }

    ColumnLayout {
        width: parent.width
        spacing: 14
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 272
            spacing: 16
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 12
                DemoFileWindow {
                    files: demo.files
                    onDownload: (row) => demo.runDemo(row)
                }
                ClickHint {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !demo.anyFired
                }
            }
            Column {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 80
                spacing: 6
                SymbolIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "arrow.right"; size: 14; color: Qt.rgba(1, 1, 1, 0.35) }
                Text { text: "WATCHING"; font: Design.micro; color: Qt.rgba(1, 1, 1, 0.2) }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                EmptyStackHint { visible: !demo.hasBanner }
                DemoBannerCard {
                    demo: demo
                    visible: demo.hasBanner
                }
            }
        }
        Text { text: "WHEN A FILE ARRIVES"; font: Design.micro; color: Qt.rgba(1, 1, 1, 0.35) }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: [
                    { value: "speak", title: "Speak", text: "I open the mic \u2014 say where it goes.", icon: "mic" },
                    { value: "wait", title: "Wait", text: "I show the file and wait for your pick.", icon: "hand.raised" },
                    { value: "type", title: "Type", text: "I open a text field.", icon: "keyboard" }
                ]
                ModeCard {
                    required property var modelData
                    Layout.fillWidth: true
                    value: modelData.value
                    title: modelData.title
                    description: modelData.text
                    icon: modelData.icon
                    selected: demo.selectedMode === modelData.value
                    onChosen: demo.selectedMode = modelData.value
                }
            }
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Display only \u00B7 demo \u2014 no files are moved"
            font.family: Design.body.family
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.35)
        }
    }
}
