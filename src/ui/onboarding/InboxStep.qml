import QtQuick
import QtQuick.Layouts
import Quimo.Design

OnboardingStep {
    id: step
    required property var flow
    objectName: "inboxStep"
    title: "Which folders are your inboxes?"
    body: "Quimo watches up to three folders where new files land and offers to sort each one as it arrives."
    dotsCurrent: flow.progressPosition("inboxes")
    dotsTotal: flow.progressTotal
    stepLabel: true
    readonly property var selection: flow.inboxDraft !== undefined && flow.inboxDraft !== null ? flow.inboxDraft : flow.defaultInboxes()
    // The inboxes no approved folder covers yet (approved on Continue).
    readonly property var unapproved: (flow.approvedFolderPaths, flow.unapprovedInboxes(selection))
    readonly property bool tested: selection.every(p => flow.folderAccess[p] !== undefined)
    property bool showPermissionOffer: false
    // Continue is never disabled: a refused one says why and shakes the list.
    forwardLabel: "Continue \u2192"
    Component.onCompleted: flow.selectInboxes(selection)
    onForward: flow.attemptInboxContinue(selection)
    onBackward: flow.back("inboxes")

    // Once the access test is in, readable inboxes outside the approved
    // folders are offered for approval, once in the whole run.
    onTestedChanged: if (tested) Qt.callLater(step.offerPermission)
    function offerPermission() {
        if (step.tested && step.flow.takeInboxPermissionOffer(step.selection))
            step.showPermissionOffer = true
    }
    onUnapprovedChanged: if (unapproved.length === 0) showPermissionOffer = false

    GlassSheet {
        objectName: "permissionOfferHolder"
        // Over the whole window, not only the step's fixed canvas, so that
        // the dimming follows the window's size.
        parent: step.Window.contentItem ? step.Window.contentItem : step
        anchors.fill: parent
        panelWidth: 460
        isPresented: step.showPermissionOffer
        onCloseRequested: step.showPermissionOffer = false
        content: Item {
            objectName: "permissionOffer"
            implicitHeight: offer.implicitHeight + 56
            ColumnLayout {
            id: offer
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 20
            Text { text: "Let me watch these folders."; font: Design.title; color: Qt.rgba(1, 1, 1, 0.85) }
            Text {
                Layout.fillWidth: true
                text: "Allow access so I can ask about new files here."
                font: Design.body
                color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                wrapMode: Text.WordWrap
            }
            Repeater {
                model: step.unapproved
                RowLayout {
                    required property string modelData
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: modelData.split("/").filter(p => p.length > 0).pop() || modelData
                        elide: Text.ElideMiddle
                        font: Design.onboardingBody
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    GlassButton {
                        objectName: "allowAccess"
                        label: "Allow access"
                        disabled: step.flow.folderAccess[modelData] !== "granted"
                        Accessible.name: "Allow " + modelData
                        onClicked: step.flow.allowInbox(modelData)
                    }
                }
            }
            GlassButton {
                objectName: "chooseDifferentInboxes"
                label: "Choose different inboxes"
                style: GlassButton.Style.Secondary
                onClicked: step.showPermissionOffer = false
            }
            Text {
                Layout.fillWidth: true
                text: "Remove either folder with \u00D7, then add another."
                font: Design.caption
                color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                wrapMode: Text.WordWrap
            }
            }
        }
    }

    // A folder removed by keyboard hands it to the line now in its place,
    // on the same control, or to Add a folder once none is left there.
    KeysHandOn {
        id: folderKeys
        area: inboxList
        handTo: place => {
            const row = inboxList.rowAt(place.index)
            return row ? folderKeys.named(row, place.name) || row : addInbox
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        FolderList {
            id: inboxList
            objectName: "inboxFolders"
            Layout.fillWidth: true
            folders: step.selection
            status: step.flow.inboxStatus
            notes: step.flow.diskNotes || ({})
            removeLabel: "\u00D7"
            onRemoveRequested: (p) => step.flow.selectInboxes(step.selection.filter(x => x !== p))
            onAllowRequested: (p) => step.flow.allowInbox(p)
            // The shake of a refused Continue: 0, -4, 4, -2, 0 points.
            transform: Translate { id: shakeOffset; objectName: "inboxShake" }
            SequentialAnimation {
                id: shake
                NumberAnimation { target: shakeOffset; property: "x"; to: -4; duration: 60 }
                NumberAnimation { target: shakeOffset; property: "x"; to: 4; duration: 90 }
                NumberAnimation { target: shakeOffset; property: "x"; to: -2; duration: 80 }
                NumberAnimation { target: shakeOffset; property: "x"; to: 0; duration: 70 }
            }
            readonly property int refusals: step.flow.inboxRefusals
            onRefusalsChanged: if (!Design.reduceMotion) shake.restart()
        }
        Text {
            objectName: "noInboxes"
            visible: step.selection.length === 0
            text: "Choose at least one folder."
            font: Design.onboardingBody
            color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
        }
        GlassButton {
            id: addInbox
            objectName: "addInbox"
            visible: step.selection.length < 3
            label: "Add a folder"
            style: GlassButton.Style.Secondary
            onClicked: step.flow.pickFolder("inbox")
        }
        Text {
            objectName: "inboxMessage"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            visible: text.length > 0
            text: step.flow.inboxMessage
            textFormat: Text.PlainText
            font: Design.caption
            color: Design.warning
            wrapMode: Text.WordWrap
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
}
