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

        // The header: the tray symbol and its count, whole at every width:
        // it wraps rather than run under the pills or lose its end.
        Item {
            width: parent.width
            height: Math.max(headerText.height, headerPills.implicitHeight)
            SymbolIcon {
                id: trayIcon
                objectName: "trayIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: "tray.full"
                size: 10
                color: Qt.rgba(1, 1, 1, 0.35)
            }
            BannerLabel {
                id: headerText
                objectName: "trayHeader"
                x: trayIcon.width + 6
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, parent.width - x - 8 - (headerPills.visible ? headerPills.width : 0)))
                text: trayView.tray.headerText
                size: 10
                weight: Font.DemiBold
                level: 0.55
                wrapMode: Text.Wrap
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
                    icon: "rectangle.stack.badge.plus"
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
            objectName: "pickHint"
            visible: trayView.picking
            text: "Pick the files that belong together."
            size: 10
            color: Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.85)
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
                // The sections, kept in place as the queue changes: a push
                // that leaves the shown files as they were makes no row.
                Repeater {
                    model: trayView.tray
                    delegate: Item {
                        id: section
                        required property var head
                        required property QueueTraySectionRows sectionRows
                        readonly property bool grouped: head.groupId.length > 0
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
                                // The group's tag: what the banner's group tag says, with its count.
                                ArrivalGroupTag {
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: "GROUPED \u00B7 " + section.head.size
                                }
                                BannerLabel {
                                    visible: section.head.isNext
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "next"
                                    size: 9
                                    level: 0.35
                                }
                                NotifPill {
                                    visible: !trayView.picking
                                    opacity: section.head.isNext ? 0.45 : 1
                                    enabled: !section.head.isNext
                                    label: "Move up"
                                    icon: "arrow.up"
                                    onClicked: trayView.tray.sortFirst(section.head.id)
                                }
                                NotifPill {
                                    visible: !trayView.picking
                                    label: "Ungroup"
                                    icon: "rectangle.stack.badge.minus"
                                    onClicked: trayView.tray.ungroup(section.head.groupId)
                                }
                            }
                            Repeater {
                                model: section.sectionRows
                                delegate: QueueRow {
                                    width: sectionColumn.width
                                    inGroup: section.grouped
                                    isNext: section.head.isNext
                                    tray: trayView.tray
                                    queueDrag: trayView.queueDrag
                                }
                            }
                        }
                    }
                }
            }
        }
        // The footer: the overflow button, then the legend of a row's three
        // hover controls (it has no action of its own).
        Item {
            visible: !trayView.picking
            width: parent.width
            height: Math.max(overflow.implicitHeight, legend.implicitHeight) + 2
            Item {
                objectName: "overflowButton"
                visible: trayView.tray.hiddenCount >= 1
                x: 4
                width: overflow.implicitWidth
                height: parent.height
                Accessible.role: Accessible.Button
                Accessible.name: "Show all waiting files"
                Row {
                    id: overflow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    BannerLabel { objectName: "overflowText"; text: trayView.tray.overflowText; size: 10; level: 0.35 }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        size: 8
                        color: Qt.rgba(1, 1, 1, 0.35)
                        opacity: trayView.tray.expanded ? 0 : 1
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: trayView.tray.expanded = true }
            }
            Row {
                id: legend
                objectName: "trayLegend"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: [{ symbol: "arrow.up", text: "move up" }, { symbol: "rectangle.stack.badge.plus", text: "group with\u2026" },
                        { symbol: "xmark", text: "leave in inbox" }]
                    delegate: Row {
                        required property var modelData
                        spacing: 3
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: parent.modelData.symbol
                            size: 8
                            color: Qt.rgba(1, 1, 1, 0.35)
                        }
                        BannerLabel {
                            objectName: "legendText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.text
                            size: 9
                            level: 0.35
                        }
                    }
                }
            }
        }
        // The pick footer: a flexible space, then its two pills at the trailing edge.
        Item {
            visible: trayView.picking
            width: parent.width
            height: pickPills.implicitHeight
            Row {
                id: pickPills
                anchors.right: parent.right
                spacing: 6
                NotifPill { objectName: "cancelPickPill"; label: "Cancel"; icon: "xmark"; onClicked: trayView.tray.cancelPicking() }
                NotifPill {
                    objectName: "commitPickPill"
                    label: "Group " + trayView.tray.pickCount
                    icon: "rectangle.stack.badge.plus"
                    opacity: trayView.tray.pickCount >= 2 ? 1 : 0.45
                    onClicked: trayView.tray.commitPicking()
                }
            }
        }
    }
}
