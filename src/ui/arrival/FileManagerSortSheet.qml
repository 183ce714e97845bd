import QtQuick
import QtQuick.Controls
import Quimo.Arrival
import Quimo.Design

// The confirmation as a modal sheet over the main window: open exactly while
// the engine holds a file-manager request. Escape, and every other way the
// user closes it, drops the request like Cancel.
Popup {
    id: sheet

    required property FileManagerSortConfirmation confirmation

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: null
    // The window behind is dimmed, as under every sheet.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    contentItem: FileManagerSortConfirmationView {
        objectName: "fileManagerSortView"
        // Drawn on the sheet's own opaque colour: the chat's text must not
        // show through the title.
        backdrop: Design.sheetBackground
        entries: sheet.confirmation.entries
        countText: sheet.confirmation.countText
        error: sheet.confirmation.error
        hasError: sheet.confirmation.hasError
        asking: sheet.confirmation.asking
        refusedCount: sheet.confirmation.refusedCount
        onCancel: sheet.confirmation.cancel()
        onConfirm: sheet.confirmation.confirm()
    }

    function follow() {
        if (confirmation.presented)
            open();
        else
            close();
    }

    Component.onCompleted: follow()
    Connections {
        target: sheet.confirmation
        function onChanged() { sheet.follow(); }
    }
    onClosed: confirmation.cancel()
}
