import QtQuick
import QtQuick.Controls
import Quimo.Design

// The main window's Help menu. The window makes it after its first frame;
// its entries are made when it first opens.
Menu {
    id: helpMenu
    objectName: "helpMenu"
    title: "Help"
    onAboutToShow: {
        if (count > 0)
            return
        addItem(helpBookEntry.createObject(helpMenu.contentItem))
        addItem(helpSeparator.createObject(helpMenu.contentItem))
        addItem(guideEntry.createObject(helpMenu.contentItem))
    }

    Component {
        id: helpBookEntry
        MenuItem {
            text: "Quimo Help"
            onTriggered: QuimoHelp.openBook()
        }
    }
    Component {
        id: helpSeparator
        MenuSeparator {}
    }
    Component {
        id: guideEntry
        MenuItem {
            text: "Online User Guide"
            onTriggered: QuimoHelp.openGuide()
        }
    }
}
