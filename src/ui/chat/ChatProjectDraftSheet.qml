import QtQuick
import Quimo.Chat
import Quimo.Design

// The new project of a set-up-project flow in its sheet; a click outside
// closes it.
GlassSheet {
    id: sheet
    required property ChatScreenModel screen
    isPresented: sheet.screen.showProjectDraftSheet
    onCloseRequested: sheet.screen.showProjectDraftSheet = false
    content: ChatNewProjectSheet { screen: sheet.screen }
}
