import QtQuick
import QtQuick.Layouts
import Quimo.Design

// The last check: the inbox folders can be read, the file-manager integration
// and whether there is a microphone for voice.
OnboardingStep {
    id: step
    required property var flow
    objectName: "permissionsStep"
    dotsCurrent: flow.progressPosition("permissions")
    dotsTotal: flow.progressTotal
    stepLabel: true
    title: "One last check"
    body: "Quimo needs to read your inbox folders to notice new files. Fix or remove any folder marked below."
    readonly property bool hasInputDevice: flow.hasInputDevice === true
    readonly property var inboxes: flow.approvedInboxPaths
    readonly property bool foldersReady: inboxes.length > 0 && inboxes.every(p => flow.folderAccess[p] === "granted")
    forwardEnabled: foldersReady || flow.allowContinueAnyway
    Component.onCompleted: flow.testFolders(inboxes)
    onInboxesChanged: flow.testFolders(inboxes)
    onForward: flow.advance("permissions")
    onBackward: flow.back("permissions")

    // A section's caption: upper case, in the step's caption colour, strong
    // enough to read beside the rows it heads.
    component StepCaption: SectionLabel {
        objectName: "stepCaption"
        color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.55 : 0.35)
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        StepCaption { label: "Inbox folders" }
        FolderList {
            objectName: "checkedInboxes"
            Layout.fillWidth: true
            folders: step.inboxes
            access: step.flow.folderAccess
            spellings: step.flow.inboxSpellings
            notes: step.flow.diskNotes || ({})
            showAccess: true
            // The welcome-back flow keeps at least one inbox; the first run
            // asks for one before it goes on.
            canRemove: step.flow.canRemoveInbox !== false
            keepNote: "Quimo needs at least one inbox folder to watch. Add another in Settings before removing this one."
            onRemoveRequested: (p) => step.flow.removeInbox(p)
        }
        StepCaption { label: "Your file manager" }
        FileManagerIntegrationRow { Layout.fillWidth: true }
        StepCaption { label: "Voice" }
        Text {
            textFormat: Text.PlainText
            objectName: "voiceLine"
            Layout.fillWidth: true
            text: step.hasInputDevice ? "A microphone is connected: you can talk to Quimo."
                                      : "No microphone found. You can still type; plug one in to talk to Quimo."
            font: Design.body
            color: Qt.rgba(1, 1, 1, 0.55)
            wrapMode: Text.WordWrap
        }
    }
}
