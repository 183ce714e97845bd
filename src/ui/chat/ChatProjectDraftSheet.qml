import QtQuick
import Quimo.Chat
import Quimo.Design
import Quimo.Projects

// The new project of a set-up-project flow: the Projects screen's own
// new-project sheet, which here creates nothing and hands its draft back to
// the screen (sent with the flow's message); it opens with the flow's draft,
// when it has one. A click outside closes it.
GlassSheet {
    id: sheet
    required property ChatScreenModel screen
    // The Projects screen's services: the projects the root is checked against.
    property ProjectsServices services: null
    isPresented: sheet.screen.showProjectDraftSheet
    onCloseRequested: sheet.screen.showProjectDraftSheet = false
    content: CreateProjectSheet {
        services: sheet.services
        continuing: true
        draftInitial: sheet.screen.projectFlowTarget.kind === "draft" ? sheet.screen.projectFlowTarget : null
        onContinued: draft => sheet.screen.continueProjectDraft(draft)
        onDone: sheet.screen.showProjectDraftSheet = false
    }
}
