import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "folderAccessStep"
    title: "Where may Quimo work?"
    body: "Quimo only moves files inside the places you approve here."
    dotsCurrent: flow.progressPosition("firstProject")
    dotsTotal: flow.progressTotal
    stepLabel: true
    // "folders" or "everything"; the whole computer until a choice was made,
    // unless folders were added here before the person went back a step.
    // Taken once as the step opens: the last folder removed leaves the
    // choice as it is.
    property string mode: ""
    function openingMode() {
        if (flow.accessChoiceMade)
            return flow.macAndDrivesAccess ? "everything" : "folders"
        return flow.approvedFolderPaths.length > 0 ? "folders" : "everything"
    }
    readonly property var homeFolders: ["~/Desktop", "~/Documents", "~/Downloads"]
    forwardEnabled: mode === "everything" || (mode === "folders" && flow.approvedFolderPaths.length > 0)
    onForward: flow.chooseFolderAccess(mode === "everything", flow.approvedFolderPaths)
    onBackward: { flow.dropCheckpoint(); flow.back("firstProject") }
    // Coming back to the step with the whole computer chosen tests again.
    onModeChanged: if (mode === "everything") { flow.testFolders(homeFolders); flow.findConnectedDrives() }
    Component.onCompleted: mode = openingMode()
    property bool showExclusions: false

    GlassSheet {
        objectName: "exclusionsSheetHolder"
        // Over the whole window, not only the step's fixed canvas, so that
        // the dimming follows the window's size.
        parent: step.Window.contentItem ? step.Window.contentItem : step
        anchors.fill: parent
        panelWidth: 600
        isPresented: step.showExclusions
        onCloseRequested: step.showExclusions = false
        content: ExclusionsSheet {
            exclusions: step.flow.exclusions
            onDone: step.showExclusions = false
        }
    }

    // Places to leave alone, whichever way access is given: a link in the
    // footer, underlined, so that it does not read as the list's heading.
    footerExtra: Text {
        objectName: "exclusionsLink"
        text: "Exclusions"
        textFormat: Text.PlainText
        height: Math.max(44, implicitHeight)
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.Link
        Accessible.name: "Exclusions: places Quimo leaves alone"
        Accessible.onPressAction: step.showExclusions = true
        font.family: Design.body.family
        font.pixelSize: Design.body.pixelSize
        font.underline: true
        color: Qt.rgba(1, 1, 1, exclusionsLink.containsMouse ? 0.85 : 0.55)
        rightPadding: 16
        // Reached with Tab and opened with Return, Enter or Space, as a button is.
        activeFocusOnTab: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                event.accepted = true
                step.showExclusions = true
            }
        }
        FocusRing { controlRadius: 4 }
        MouseArea {
            id: exclusionsLink
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: step.showExclusions = true
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 14
        GlassSegmentedControl {
            objectName: "accessMode"
            Layout.preferredWidth: 440
            Layout.preferredHeight: 34
            options: ["folders", "everything"]
            labels: (v) => v === "folders" ? "Specific folders" : "Everything I can open"
            selection: step.mode
            onActivated: (v) => { if (step.mode !== "" && v !== step.mode) step.flow.dropCheckpoint(); step.mode = v }
        }
        ColumnLayout {
            visible: step.mode === "folders"
            Layout.fillWidth: true
            spacing: 8
            // Three rows show; more scroll, clear of the footer.
            Flickable {
                id: approvedScroll
                objectName: "approvedFoldersScroll"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(approvedList.implicitHeight, 3 * 48 + 2 * 6)
                contentWidth: width
                contentHeight: approvedList.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: approvedList.implicitHeight > approvedScroll.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                // The folder row Tab lands on past the third is scrolled into sight.
                FocusInView { flickable: approvedScroll }
                FolderList {
                    id: approvedList
                    objectName: "approvedFolders"
                    // Clear of the scroll bar once there is one.
                    width: approvedScroll.width - (implicitHeight > approvedScroll.height ? 12 : 0)
                    folders: step.flow.approvedFolderPaths
                    onRemoveRequested: (p) => step.flow.removeApprovedFolder(p)
                }
            }
            GlassButton {
                objectName: "addFolder"
                label: "Add Folder…"
                style: GlassButton.Style.Secondary
                onClicked: step.flow.pickFolder("folder")
            }
            Text {
                objectName: "selectionError"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                visible: text.length > 0
                text: step.flow.selectionError
                textFormat: Text.PlainText
                font: Design.caption
                color: Design.warning
                wrapMode: Text.WordWrap
            }
        }
        // Stacked by the heights the texts wrap to, whatever the typeface:
        // a layout kept the one-line height it first measured.
        Column {
            id: everythingTexts
            visible: step.mode === "everything"
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "everythingGuide"
                width: everythingTexts.width
                text: "Quimo reads with your own permissions: whatever you can open, it can. Hidden folders, settings, keys and system places stay out of reach either way."
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.55)
                wrapMode: Text.WordWrap
            }
            readonly property var unreadable: step.homeFolders.filter(f => {
                const a = step.flow.folderAccess[f]
                return a === "denied"
            })
            Text {
                textFormat: Text.PlainText
                objectName: "connectedDrives"
                width: everythingTexts.width
                readonly property var drives: step.flow.connectedDrives
                readonly property var unreadableDrives: drives.filter(d => d.access !== "granted").map(d => d.name)
                text: drives.length === 0
                      ? "No drives are connected now. A drive you connect later is included too."
                      : "Connected drives included: " + drives.map(d => d.name).join(", ") + "."
                        + (unreadableDrives.length > 0 ? " Quimo can't read " + unreadableDrives.join(", ") + " with your permissions." : "")
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.55)
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                objectName: "unreadablePlaces"
                width: everythingTexts.width
                visible: parent.unreadable.length > 0
                text: "Quimo can't read these places with your permissions: " + parent.unreadable.map(place => NameDisplay.text(place)).join(", ")
                font: Design.body
                color: Design.warning
                wrapMode: Text.WordWrap
            }
        }
    }
}
