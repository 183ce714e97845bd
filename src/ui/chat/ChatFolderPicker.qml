import QtQuick
import QtQuick.Dialogs
import Quimo.Chat

// The folder the guided first chat should look at.
FolderDialog {
    required property ChatScreenModel screen
    title: "Look at this folder"
    acceptLabel: "Look at this folder"
    onAccepted: screen.firstChatFolderPicked(selectedFolder)
}
