import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.BugReport

// The Bug Report tab: a description, one optional screenshot (dropped on its
// zone, pasted with Ctrl+V anywhere in the window, or chosen in a file
// dialog) and a Send button. Everything here is forgotten when the tab goes.
Item {
    id: screen
    // The settings object: only the user's name is read, for the first name
    // the report is signed with.
    property var services: null

    BugReportModel {
        id: report
        objectName: "bugReportModel"
        userName: screen.services ? screen.services.userName : ""
        window: screen.Window.window
    }

    component SectionTitle: Text {
        font.family: Design.fontFamily
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: Qt.rgba(1, 1, 1, 0.45)
    }

    FilePicker {
        id: chooser
        title: "Choose a screenshot"
        acceptLabel: "Attach"
        mode: FilePicker.File
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)"]
        onChosen: urls => report.attachFiles(urls)
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        Column {
            id: column
            x: 24
            y: 20
            width: screen.width - 48
            spacing: 16
            bottomPadding: 20

            Column {
                spacing: 6
                width: parent.width
                Row {
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Bug Report"
                        font: Design.heading
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    Rectangle {
                        objectName: "betaBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        width: beta.implicitWidth + 12
                        height: beta.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(1, 0.6, 0, 0.12)
                        border.width: 0.5
                        border.color: Qt.rgba(1, 0.6, 0, 0.40)
                        Text {
                            id: beta
                            anchors.centerIn: parent
                            text: "BETA"
                            font.family: Design.fontFamily
                            font.pixelSize: 9
                            font.bold: true
                            font.letterSpacing: 1
                            color: "#FF9F0A"
                        }
                    }
                }
                Text {
                    width: parent.width
                    text: "Help shape Quimo before launch. Paste a screenshot and tell us what broke. We read every one."
                    font.family: Design.fontFamily
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.35)
                    wrapMode: Text.Wrap
                }
            }

            Column {
                spacing: 6
                width: parent.width
                SectionTitle { text: "SCREENSHOT" }
                FilePickerNote { width: parent.width; picker: chooser }
                Text {
                    objectName: "attachProblem"
                    width: parent.width
                    visible: text.length > 0
                    text: report.attachProblem
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Design.fontFamily
                    font.pixelSize: 11
                    color: Design.warning
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Item {
                    id: zone
                    objectName: "screenshotZone"
                    width: parent.width
                    height: report.hasScreenshot ? Math.max(picture.fittedHeight, 40) : 140
                    readonly property bool hovering: drop.containsDrag
                    // The empty zone is a button for the keyboard too: Tab
                    // reaches it, Space or Return opens the chooser.
                    activeFocusOnTab: !report.hasScreenshot
                    Accessible.role: Accessible.Button
                    Accessible.name: "Choose a screenshot"
                    Accessible.onPressAction: if (!report.hasScreenshot) chooser.open()
                    Keys.onPressed: event => {
                        if (report.hasScreenshot)
                            return
                        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true
                            chooser.open()
                        }
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: Qt.rgba(1, 1, 1, zone.hovering ? 0.06 : 0.03)
                        // Solid while a screenshot is attached; dashed while the zone waits for one.
                        border.width: report.hasScreenshot ? 1 : 0
                        border.color: Qt.rgba(1, 1, 1, zone.hovering ? 0.30 : 0.10)
                    }
                    Repeater {
                        // The dashed edge of the empty zone: 4 px dashes, 4 px gaps.
                        model: report.hasScreenshot ? [] : [0, 1, 2, 3]
                        delegate: Item {
                            required property int modelData
                            readonly property bool across: modelData % 2 === 0
                            readonly property real length: across ? zone.width - 20 : zone.height - 20
                            x: modelData === 3 ? zone.width - 1 : (across ? 10 : 0)
                            y: modelData === 2 ? zone.height - 1 : (across ? 0 : 10)
                            Repeater {
                                model: Math.max(0, Math.floor(parent.length / 8))
                                delegate: Rectangle {
                                    x: parent.across ? index * 8 : 0
                                    y: parent.across ? 0 : index * 8
                                    required property int index
                                    width: parent.across ? 4 : 1
                                    height: parent.across ? 1 : 4
                                    color: Qt.rgba(1, 1, 1, zone.hovering ? 0.30 : 0.10)
                                }
                            }
                        }
                    }
                    Column {
                        visible: !report.hasScreenshot
                        anchors.centerIn: parent
                        spacing: 8
                        SymbolIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "photo"
                            size: 28
                            color: Qt.rgba(1, 1, 1, 0.45)
                        }
                        Text {
                            text: "Drop a screenshot, paste with Ctrl+V, or click to browse"
                            font.family: Design.fontFamily
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.35)
                        }
                    }
                    ScreenshotView {
                        id: picture
                        objectName: "screenshotPicture"
                        visible: report.hasScreenshot
                        anchors.fill: parent
                        image: report.screenshot
                    }
                    MouseArea {
                        objectName: "chooseScreenshot"
                        anchors.fill: parent
                        enabled: !report.hasScreenshot
                        cursorShape: Qt.PointingHandCursor
                        onClicked: chooser.open()
                    }
                    // Where the keyboard is: the one focus look, round the zone.
                    FocusRing { objectName: "screenshotFocusRing"; controlRadius: 10 }
                    AbstractButton {
                        objectName: "removeScreenshot"
                        visible: report.hasScreenshot
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 8
                        width: 24
                        height: 24
                        Accessible.name: "Remove screenshot"
                        background: Rectangle { radius: width / 2; color: Qt.rgba(0, 0, 0, 0.45) }
                        contentItem: SymbolIcon { name: "xmark"; size: 11; color: Qt.rgba(1, 1, 1, 0.85) }
                        onClicked: report.removeScreenshot()
                    }
                    DropArea {
                        id: drop
                        anchors.fill: parent
                        // Taken here, so it never reaches the window's own drop handling.
                        onEntered: drag => { drag.accepted = drag.hasUrls }
                        onDropped: drop => {
                            drop.accept(Qt.CopyAction)
                            report.attachFiles(drop.urls)
                        }
                    }
                }
            }

            Column {
                spacing: 6
                width: parent.width
                SectionTitle { text: "WHAT HAPPENED?" }
                Rectangle {
                    width: parent.width
                    height: Math.max(120, editor.implicitHeight) + 20
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.03)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.10)
                    // The description being written shows the focus look round its frame.
                    FocusRing { objectName: "descriptionFocusRing"; focused: editor.activeFocus; always: true }
                    FormTextArea {
                        id: editor
                        objectName: "descriptionEditor"
                        x: 10
                        y: 10
                        width: parent.width - 20
                        height: parent.height - 20
                        text: report.description
                        onTextChanged: if (text !== report.description) report.description = text
                        placeholderText: "Steps to reproduce, what you expected, what actually happened…"
                        placeholderTextColor: Qt.rgba(1, 1, 1, 0.20)
                        font.family: Design.fontFamily
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.85)
                        wrapMode: TextEdit.Wrap
                        background: null
                        padding: 4
                    }
                }
            }

            Item {
                width: parent.width
                height: send.implicitHeight
                Row {
                    objectName: "sendStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    readonly property string state: report.submitState
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: parent.state !== "idle"
                        name: parent.state === "success" ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                        size: 12
                        color: parent.state === "success" ? Design.success : Design.error
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "sendStatusText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.state === "success" ? "Sent. Thanks for catching that."
                            : parent.state === "failure" ? report.errorMessage
                            : report.firstName.length > 0 ? "Sending as " + NameDisplay.text(report.firstName) : ""
                        font.family: Design.fontFamily
                        font.pixelSize: parent.state === "idle" ? 11 : 12
                        font.weight: parent.state === "idle" ? Font.Normal : Font.Medium
                        color: parent.state === "success" ? Design.success
                             : parent.state === "failure" ? Design.error : Qt.rgba(1, 1, 1, 0.35)
                    }
                }
                AbstractButton {
                    id: send
                    objectName: "sendReport"
                    anchors.right: parent.right
                    enabled: report.canSubmit
                    leftPadding: 14; rightPadding: 14; topPadding: 8; bottomPadding: 8
                    Accessible.name: report.isSubmitting ? "Sending…" : "Send Report"
                    onClicked: report.submit()
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(1, 1, 1, report.canSubmit ? 0.12 : 0.04)
                        border.width: 0.5
                        border.color: Qt.rgba(1, 1, 1, 0.15)
                    }
                    contentItem: Row {
                        spacing: 6
                        opacity: report.canSubmit ? 0.95 : 0.40
                        BusyIndicator {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: report.isSubmitting
                            running: visible
                            width: 14
                            height: 14
                        }
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !report.isSubmitting
                            name: "arrow.up.forward"
                            size: 11
                            color: "white"
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: report.isSubmitting ? "Sending…" : "Send Report"
                            font.family: Design.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                    }
                }
            }
        }
    }
}
