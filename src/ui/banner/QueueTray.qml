import QtQuick
import Quimo.Banner
import Quimo.Design

// The files waiting behind the banner, in the order they will be taken:
// group runs drawn together, each row movable, removable and draggable out
// (a copy), a header to group or clear all, and the pick footer.
Item {
    id: trayView
    objectName: "queueTray"
    required property QueueTrayModel tray
    required property QueueDragSource queueDrag
    readonly property bool picking: tray.picking

    implicitHeight: content.implicitHeight + 20
    Accessible.name: tray.count + " files waiting"

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, Design.increasedContrast ? 0.48 : 0.3)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
    Column {
        id: content
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(headerText.implicitHeight, headerPills.implicitHeight)
            BannerLabel {
                id: headerText
                objectName: "trayHeader"
                anchors.verticalCenter: parent.verticalCenter
                text: trayView.tray.headerText
                size: 10
                weight: Font.DemiBold
                level: 0.55
            }
            Row {
                id: headerPills
                anchors.right: parent.right
                spacing: 6
                visible: !trayView.picking
                NotifPill {
                    objectName: "groupAllPill"
                    visible: trayView.tray.count >= 2
                    label: "Group all"
                    icon: "rectangle.stack.badge.minus"
                    onClicked: trayView.tray.groupAll()
                }
                NotifPill {
                    objectName: "clearPill"
                    label: "Clear"
                    icon: "xmark"
                    onClicked: trayView.tray.clear()
                }
            }
        }
        BannerLabel {
            visible: trayView.picking
            text: "Pick the files that belong together"
            size: 10
            level: 0.55
        }
        Flickable {
            width: parent.width
            height: Math.min(rows.implicitHeight, 250)
            contentHeight: rows.implicitHeight
            interactive: rows.implicitHeight > 250
            clip: true
            Column {
                id: rows
                width: parent.width
                spacing: 2
                Repeater {
                    model: trayView.tray.sections
                    delegate: Item {
                        id: section
                        required property var modelData
                        readonly property bool grouped: modelData.groupId.length > 0
                        width: rows.width
                        height: sectionColumn.implicitHeight
                        Rectangle {
                            visible: section.grouped
                            width: 2
                            height: parent.height
                            radius: 1
                            color: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.6)
                        }
                        Column {
                            id: sectionColumn
                            x: section.grouped ? 8 : 0
                            width: parent.width - x
                            Row {
                                visible: section.grouped
                                spacing: 6
                                height: visible ? implicitHeight + 4 : 0
                                BannerLabel {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "GROUP \u00B7 " + section.modelData.rows.length
                                    size: 9
                                    weight: Font.Bold
                                    level: 0.55
                                }
                                NotifPill {
                                    visible: !trayView.picking
                                    opacity: section.modelData.isNext ? 0.45 : 1
                                    enabled: !section.modelData.isNext
                                    label: "Move up"
                                    icon: "chevron.right"
                                    onClicked: trayView.tray.sortFirst(section.modelData.id)
                                }
                                NotifPill {
                                    visible: !trayView.picking
                                    label: "Ungroup"
                                    icon: "rectangle.stack.badge.minus"
                                    onClicked: trayView.tray.ungroup(section.modelData.groupId)
                                }
                            }
                            Repeater {
                                model: section.modelData.rows
                                delegate: QueueRow {
                                    required property var modelData
                                    width: sectionColumn.width
                                    row: modelData
                                    inGroup: section.grouped
                                    isNext: section.modelData.isNext
                                    tray: trayView.tray
                                    queueDrag: trayView.queueDrag
                                }
                            }
                        }
                    }
                }
            }
        }
        Item {
            objectName: "overflowButton"
            visible: !trayView.picking && trayView.tray.hiddenCount >= 1
            width: parent.width
            height: visible ? overflow.implicitHeight + 4 : 0
            Row {
                id: overflow
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                BannerLabel { text: trayView.tray.overflowText; size: 10; level: 0.55 }
            }
            MouseArea { anchors.fill: parent; onClicked: trayView.tray.expanded = true }
        }
        Row {
            visible: trayView.picking
            spacing: 6
            NotifPill { objectName: "cancelPickPill"; label: "Cancel"; icon: "xmark"; onClicked: trayView.tray.cancelPicking() }
            NotifPill {
                objectName: "commitPickPill"
                label: "Group " + trayView.tray.pickCount
                icon: "rectangle.stack.badge.minus"
                opacity: trayView.tray.pickCount >= 2 ? 1 : 0.45
                onClicked: trayView.tray.commitPicking()
            }
        }
    }
}
