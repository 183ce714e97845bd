import QtQuick
import Quimo.Design
import Quimo.Projects

// Asks before a rule action overwrites stored rules (a paste onto a folder,
// applying a folder's rules to everything beneath it), or says that there is
// nothing to paste. Confirming runs the action the rule editor left.
Column {
    id: card
    required property RuleActionHost host
    readonly property string kind: host ? host.pending : ""

    padding: 24
    spacing: 20

    Column {
        width: card.width - 2 * card.padding
        spacing: 8
        Text {
            objectName: "ruleActionTitle"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: card.kind === "apply" ? "Apply rules to every subfolder?"
                : card.kind === "paste" ? "Overwrite the rules on " + card.host.targetName + "?"
                : "Nothing on clipboard"
            font: Design.heading
            color: Qt.rgba(1, 1, 1, 0.85)
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: card.kind === "apply"
                  ? "This overwrites the rules on every folder beneath " + card.host.targetName
                    + ", at every depth. The current state of this editor becomes the new rule set for each descendant. This can't be undone — the subfolders' existing rules are gone for good."
                  : card.kind === "paste" ? "Paste replaces every rule and note on this folder with the copied set. This can't be undone."
                  : "Copy a folder's rules first, then paste them here."
            font: Design.body
            color: Qt.rgba(1, 1, 1, 0.55)
        }
        Text {
            objectName: "ruleActionSource"
            visible: card.kind === "paste" && card.host.crossProjectSource !== ""
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "These rules are from a different project (" + (card.host ? card.host.crossProjectSource : "") + ")."
            font: Design.small
            color: "#F5A623"
        }
    }
    Item {
        width: card.width - 2 * card.padding
        height: confirmButton.implicitHeight
        GlassButton {
            objectName: "ruleActionBack"
            visible: card.kind !== "empty"
            label: "Back"
            style: GlassButton.Style.Secondary
            onClicked: card.host.clear()
        }
        GlassButton {
            id: confirmButton
            objectName: "ruleActionConfirm"
            anchors.right: parent.right
            label: card.kind === "apply" ? "Yes, apply" : card.kind === "paste" ? "Yes, paste" : "OK"
            style: card.kind === "empty" ? GlassButton.Style.Primary : GlassButton.Style.Destructive
            onClicked: card.kind === "empty" ? card.host.clear() : card.host.confirm()
        }
    }
}
