import QtQuick
import QtQuick.Controls
import Quimo.Design

// The pill that says the first preparation of the content index is under
// way, with a details popover on hover or click.
Item {
    id: root
    required property var model

    readonly property bool contrast: Design.increasedContrast
    readonly property real textOpacity: contrast ? 1.0 : 0.85

    implicitWidth: pill.implicitWidth
    implicitHeight: 22

    Rectangle {
        id: pill
        objectName: "preparationPill"
        implicitWidth: pillRow.implicitWidth + 16
        height: 22
        radius: 10
        color: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, root.contrast ? 0.22 : 0.1)
        border.width: 0.5
        border.color: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, root.contrast ? 0.7 : 0.4)

        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                objectName: "pillSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: "lock.shield"
                size: Design.small.pixelSize
                color: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, 0.95)
            }
            Text {
                id: pillText
                textFormat: Text.PlainText
                objectName: "pillLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.label
                font.family: Design.small.family
                font.pixelSize: Design.small.pixelSize
                font.bold: true
                color: Qt.rgba(1, 1, 1, root.textOpacity)
                maximumLineCount: 1
            }
        }

        HoverHandler {
            onHoveredChanged: root.model.pillHovered(hovered)
        }
        TapHandler {
            onTapped: root.model.activate()
        }

        Accessible.role: Accessible.Button
        Accessible.name: "Getting to know your files"
        Accessible.description: root.model.accessibleValue
        Accessible.onPressAction: root.model.activate()
    }

    Connections {
        target: root.model
        function onShowingDetailsChanged() {
            if (root.model.showingDetails)
                details.open()
            else
                details.close()
        }
    }

    Popup {
        id: details
        objectName: "preparationDetails"
        y: pill.height + 6
        width: 320
        padding: 16
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: root.model.showingDetails = false

        background: GlassSurface {
            depth: Design.Overlay
        }

        contentItem: Column {
            spacing: 12

            HoverHandler {
                onHoveredChanged: root.model.detailsHovered(hovered)
            }

            Text {
                width: parent.width
                text: "I am safely and securely figuring out your file system. Give me a minute."
                font.family: Design.caption.family
                font.pixelSize: Design.caption.pixelSize
                font.bold: true
                wrapMode: Text.WordWrap
                color: Qt.rgba(1, 1, 1, root.textOpacity)
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.model.explanation
                font.family: Design.caption.family
                font.pixelSize: Design.caption.pixelSize
                font.bold: true
                wrapMode: Text.WordWrap
                color: Qt.rgba(1, 1, 1, root.textOpacity)
            }
            Column {
                objectName: "estimate"
                visible: root.model.remainingPercent >= 0
                width: parent.width
                spacing: 8

                Item {
                    objectName: "progressBar"
                    width: parent.width
                    height: 4
                    Accessible.ignored: true

                    Rectangle {
                        anchors.fill: parent
                        radius: 2
                        color: Qt.rgba(1, 1, 1, 0.15)
                    }
                    Rectangle {
                        objectName: "progressFill"
                        height: parent.height
                        radius: 2
                        width: parent.width * root.model.completedFraction
                        color: Qt.rgba(Design.info.r, Design.info.g, Design.info.b, 0.7)
                        Behavior on width {
                            enabled: !Design.reduceMotion
                            NumberAnimation { duration: Design.springDuration(Design.springQuick); easing.type: Easing.OutCubic }
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: estimateText.implicitHeight
                    Text {
                        text: "Estimated progress"
                        font.family: Design.small.family
                        font.pixelSize: Design.small.pixelSize
                        font.bold: true
                        color: Qt.rgba(1, 1, 1, root.textOpacity)
                    }
                    Text {
                        id: estimateText
                        textFormat: Text.PlainText
                        objectName: "remainingText"
                        anchors.right: parent.right
                        text: "About " + root.model.remainingPercent + "% remaining"
                        font.family: Design.small.family
                        font.pixelSize: Design.small.pixelSize
                        font.bold: true
                        color: Qt.rgba(1, 1, 1, root.textOpacity)
                    }
                }
                Text {
                    width: parent.width
                    text: "Counts may change as your folders change. Some files may not be readable."
                    font.family: Design.small.family
                    font.pixelSize: Design.small.pixelSize
                    font.bold: true
                    wrapMode: Text.WordWrap
                    color: Qt.rgba(1, 1, 1, root.textOpacity)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "phaseLine"
                visible: root.model.remainingPercent < 0
                text: root.model.phaseLine
                font.family: Design.small.family
                font.pixelSize: Design.small.pixelSize
                font.bold: true
                color: Qt.rgba(1, 1, 1, root.textOpacity)
            }
            Text {
                objectName: "privacyLink"
                text: "How this all works ↗"
                font.family: Design.caption.family
                font.pixelSize: Design.caption.pixelSize
                font.bold: true
                color: Qt.rgba(1, 1, 1, 0.85)
                Accessible.role: Accessible.Link
                Accessible.name: "How this all works. Open Quimo’s privacy page."
                TapHandler {
                    onTapped: QuimoHelp.openPage(root.model.privacyUrl)
                }
            }
        }
    }
}
