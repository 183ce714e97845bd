import QtQuick
import QtQuick.Controls
import Quimo.Chat
import Quimo.Design

// The floating list of threads: the open one, then today's and earlier
// stored threads; a row resumes its thread.
Item {
    id: root
    required property ChatScreenModel screen
    property bool shown: false
    width: 300 + 12
    visible: shown || slide.running
    opacity: shown ? 1 : 0
    transform: Translate { id: shift; x: root.shown ? 0 : 40 }
    Behavior on opacity { enabled: !Design.reduceMotion; NumberAnimation { id: slide; duration: 220; easing.type: Easing.OutCubic } }

    // Clicks on the panel stay on the panel.
    MouseArea { anchors.fill: card }

    Rectangle {
        id: card
        x: 0
        y: 12
        width: 300
        height: parent.height - 24
        radius: 18
        color: Qt.rgba(0.11, 0.11, 0.12, 0.96)
        border.color: Qt.rgba(1, 1, 1, 0.10)
        border.width: 0.6

        Column {
            x: 16
            y: 56
            width: parent.width - 32
            height: parent.height - 72
            spacing: 8

            Row {
                width: parent.width
                SectionLabel { id: heading; label: "Sessions" }
                Item { width: parent.width - heading.width - panelNew.width; height: 1 }
                AbstractButton {
                    // Where the keyboard is, and Return presses it as Space does.
                    FocusRing {}
                    Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                    id: panelNew
                    objectName: "panelNewThread"
                    enabled: root.screen.panelNewThreadEnabled
                    implicitWidth: panelNewLabel.implicitWidth + 16
                    implicitHeight: 20
                    Accessible.name: "New thread"
                    onClicked: root.screen.beginNewThread()
                    contentItem: Text {
                        id: panelNewLabel
                        text: "+ New thread"
                        color: Qt.rgba(1, 1, 1, parent.enabled ? 0.55 : 0.25)
                        font: Design.small
                        horizontalAlignment: Text.AlignRight
                    }
                }
            }

            ListView {
                objectName: "sessionList"
                width: parent.width
                height: parent.height - 30
                clip: true
                spacing: 4
                model: root.screen.sessionEntries
                delegate: Loader {
                    id: entry
                    required property var modelData
                    width: ListView.view.width
                    sourceComponent: modelData.kind === "row" ? rowComponent
                                   : modelData.kind === "label" ? labelComponent : noticeComponent
                    Component {
                        id: rowComponent
                        AbstractButton {
                            // Where the keyboard is, and Return presses it as Space does.
                            FocusRing {}
                            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                            enabled: !entry.modelData.disabled
                            implicitHeight: rowColumn.implicitHeight + 12
                            Accessible.name: NameDisplay.text(entry.modelData.title)
                            onClicked: root.screen.resumeThread(entry.modelData.id)
                            contentItem: Row {
                                spacing: 8
                                leftPadding: 4
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 14
                                    text: entry.modelData.icon === "clock" ? "◷" : "●"
                                    color: Qt.rgba(1, 1, 1, entry.modelData.emphasized ? 0.7 : 0.35)
                                    font.pixelSize: 10
                                }
                                Column {
                                    id: rowColumn
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 300 - 32 - 30
                                    spacing: 1
                                    // A stored title came from the service: one neutralised line.
                                    NameText {
                                        objectName: "sessionTitle"
                                        width: parent.width
                                        name: entry.modelData.title
                                        color: Qt.rgba(1, 1, 1, entry.modelData.emphasized || !entry.modelData.disabled ? 0.85 : 0.35)
                                        font.family: Design.body.family
                                        font.pixelSize: Design.body.pixelSize
                                        font.weight: entry.modelData.emphasized ? Font.DemiBold : Font.Normal
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: entry.modelData.subtitle
                                        elide: Text.ElideRight
                                        color: Qt.rgba(1, 1, 1, 0.35)
                                        font: Design.small
                                    }
                                }
                            }
                        }
                    }
                    Component {
                        id: labelComponent
                        SectionLabel { topPadding: 4; label: entry.modelData.title }
                    }
                    Component {
                        id: noticeComponent
                        Text {
                            textFormat: Text.PlainText
                            topPadding: 4
                            bottomPadding: 4
                            text: entry.modelData.title
                            color: Qt.rgba(1, 1, 1, 0.35)
                            font: Design.small
                        }
                    }
                }
            }
        }
    }
}
