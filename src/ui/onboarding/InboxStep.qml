import QtQuick
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "inboxStep"
    title: "Which folders are your inboxes?"
    body: "Quimo watches up to three folders where new files land and offers to sort each one as it arrives."
    dotsCurrent: 5
    readonly property var selection: flow.inboxDraft !== undefined && flow.inboxDraft !== null ? flow.inboxDraft : flow.defaultInboxes()
    readonly property bool allReadable: selection.length > 0 && selection.every(p => flow.folderAccess[p] === "granted")
    forwardEnabled: selection.length > 0 && selection.length <= 3
    Component.onCompleted: flow.selectInboxes(selection)
    onForward: flow.confirmInboxes(selection)
    onBackward: flow.back("inboxes")

    ColumnLayout {
        width: parent.width
        spacing: 8
        FolderList {
            objectName: "inboxFolders"
            Layout.fillWidth: true
            folders: step.selection
            access: step.flow.folderAccess
            showAccess: true
            onRemoveRequested: (p) => step.flow.selectInboxes(step.selection.filter(x => x !== p))
        }
        GlassButton {
            objectName: "addInbox"
            visible: step.selection.length < 3
            label: "Add Folder…"
            style: GlassButton.Style.Secondary
            onClicked: step.flow.pickFolder("inbox")
        }
    }
}
