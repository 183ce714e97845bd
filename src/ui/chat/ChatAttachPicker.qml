import QtQuick
import QtQuick.Dialogs
import Quimo.Chat

// The files to attach to the next message.
FileDialog {
    required property ChatScreenModel screen
    title: "Select files to attach to this message"
    acceptLabel: "Attach"
    fileMode: FileDialog.OpenFiles
    onAccepted: screen.attachFiles(selectedFiles)
}
