import QtQuick
import Quimo.Chat
import Quimo.Design

// The folders a clean-up was handed, each with its file count once counted.
Flow {
    id: root
    required property ChatScreenModel screen
    spacing: 6

    Repeater {
        model: root.screen.cleanFolderPaths
        delegate: Rectangle {
            required property string modelData
            readonly property var count: root.screen.cleanFolderCounts[modelData]
            objectName: "cleanFolderChip"
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.08)
            implicitWidth: chipLabel.implicitWidth + 16
            implicitHeight: chipLabel.implicitHeight + 8
            Text {
                id: chipLabel
                anchors.centerIn: parent
                text: {
                    const name = modelData.split("/").filter(p => p !== "").pop() ?? modelData
                    if (count === undefined)
                        return name + " · counting…"
                    return name + " · " + (count >= 2147483647 ? "100,000+ files" : count + (count === 1 ? " file" : " files"))
                }
                font: Design.caption
                color: Qt.rgba(1, 1, 1, 0.75)
            }
        }
    }
}
