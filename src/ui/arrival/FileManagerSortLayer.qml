import QtQuick
import Quimo.Arrival

// The confirmation sheet in an item of its own, so that the main window can
// load it by name once its first frame is up: the sheet's views and the
// modules they use are then not loaded before that frame.
Item {
    id: layer
    required property FileManagerSortConfirmation confirmation

    // By id: the sheet's own parent is the window's overlay.
    FileManagerSortSheet {
        objectName: "fileManagerSortSheet"
        confirmation: layer.confirmation
    }
}
