import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Dev

// The developer tab (shown only when Quimo runs with --developer): mock
// surfaces for shaping flows. It keeps everything in the view, writes no
// setting, file or record and calls no service.
Item {
    id: dev
    // The application's settings object, handed to the flow previews, which
    // in preview mode write nothing to it.
    property var services: null
    property string section: "arrivalQueue"
    readonly property var sections: [["arrivalQueue", "Arrival Queue"], ["mocks", "Mocks"],
                                     ["notificationDisplay", "Notification Display Testing"]]

    Column {
        id: top
        x: 24
        y: 20
        width: dev.width - 48
        spacing: 16
        Column {
            spacing: 6
            Text { text: "Dev"; font: Design.heading; color: Qt.rgba(1, 1, 1, 0.85) }
            Text {
                text: "Temporary mock surfaces for shaping upcoming flows."
                font.family: Design.fontFamily
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.35)
            }
        }
        Row {
            spacing: 4
            Repeater {
                model: dev.sections
                delegate: AbstractButton {
                    id: tab
                    required property var modelData
                    readonly property bool selected: dev.section === modelData[0]
                    objectName: "section_" + modelData[0]
                    Accessible.name: modelData[1]
                    Accessible.onPressAction: dev.section = modelData[0]
                    leftPadding: 12; rightPadding: 12; topPadding: 7; bottomPadding: 7
                    onClicked: dev.section = modelData[0]
                    background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, tab.selected ? 0.11 : 0.04) }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: tab.modelData[1]
                        font.family: Design.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, tab.selected ? 0.85 : 0.35)
                    }
                }
            }
        }
    }

    Loader {
        id: content
        objectName: "devSection"
        anchors.top: top.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        x: 24
        width: dev.width - 48
        sourceComponent: dev.section === "mocks" ? mocks : dev.section === "notificationDisplay" ? answers : queue
    }

    Component {
        id: queue
        ScrollView {
            contentWidth: availableWidth
            ArrivalQueueMock { width: content.width; bottomPadding: 20 }
        }
    }
    Component {
        id: answers
        ScrollView {
            contentWidth: availableWidth
            AnswerCardGallery { bottomPadding: 20 }
        }
    }
    Component {
        id: mocks
        Item {
            Row {
                spacing: 12
                Repeater {
                    model: [["mock", "Open Onboarding Mock Window", "macwindow", ""],
                            ["onboarding", "Pop Out Onboarding Flow", "square.stack.3d.up",
                             "Fresh 1:1 new-user run — nothing persists"],
                            ["continuation", "Pop Out Continuation Flow", "arrow.clockwise",
                             "Alpha continuation run (returning-user takeover) — nothing persists; permissions preflight skipped in preview"]]
                    delegate: AbstractButton {
                        id: opener
                        required property var modelData
                        objectName: "open_" + modelData[0]
                        hoverEnabled: true
                        Accessible.name: modelData[1]
                        Accessible.onPressAction: DevWindows.show(modelData[0], dev.services)
                        ToolTip.visible: hovered && modelData[3].length > 0
                        ToolTip.delay: 600
                        ToolTip.text: modelData[3]
                        leftPadding: 14; rightPadding: 14; topPadding: 10; bottomPadding: 10
                        onClicked: DevWindows.show(modelData[0], dev.services)
                        background: Rectangle {
                            radius: 10
                            color: Qt.rgba(1, 1, 1, 0.11)
                            border.width: 0.5
                            border.color: Qt.rgba(1, 1, 1, 0.13)
                        }
                        contentItem: Row {
                            spacing: 8
                            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: opener.modelData[2]; size: 13; color: Qt.rgba(1, 1, 1, 0.85) }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: opener.modelData[1]
                                font.family: Design.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: Qt.rgba(1, 1, 1, 0.85)
                            }
                        }
                    }
                }
            }
        }
    }
}
