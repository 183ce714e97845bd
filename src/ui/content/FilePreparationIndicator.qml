import QtQuick

// Places the preparation pill where it applies: only while the first
// preparation runs and the user lets Quimo read file contents (or a fixed
// preview is shown). Takes no space otherwise.
Item {
    id: root
    required property var model
    property real bottomPadding: 0

    visible: root.model.shown
    implicitWidth: visible ? status.implicitWidth : 0
    implicitHeight: visible ? status.implicitHeight + root.bottomPadding : 0

    FilePreparationStatus {
        id: status
        model: root.model
    }

    Component.onCompleted: root.model.startMonitor()
}
