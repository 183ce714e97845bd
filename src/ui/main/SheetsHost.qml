import QtQuick
import Quimo.Design
import Quimo.Main

// The sheets of the main screens: the what's-new sheet and the questions the
// unsaved-rules guard asks before a switch or a close it holds.
Item {
    id: sheets
    required property MainRouter router
    property UpdateStatus updates: null

    // Each sheet is made from its own file the first time it is asked for,
    // so that neither it nor its types are in the window's first frame, and
    // kept from then on for its closing animation.
    PartLoader {
        anchors.fill: parent
        shown: sheets.router.showWhatsNew
        kept: true
        address: "qrc:/Quimo/Main/WhatsNewSheet.qml"
        initial: ({ router: sheets.router, updates: sheets.updates })
    }
    PartLoader {
        anchors.fill: parent
        shown: sheets.router.guardPromptTab.length > 0
        kept: true
        address: "qrc:/Quimo/Main/GuardPromptSheet.qml"
        initial: ({ router: sheets.router })
    }
    PartLoader {
        anchors.fill: parent
        shown: sheets.router.closePrompt
        kept: true
        address: "qrc:/Quimo/Main/ClosePromptSheet.qml"
        initial: ({ router: sheets.router })
    }
}
