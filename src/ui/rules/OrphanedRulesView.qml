import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Projects
import Quimo.Rules

// The repair banner for rules whose folder is gone from disk: the rules by
// missing folder, each with "Reassign" (to a folder of the project) and a
// trash button, and "Reassign folder" for a project whose root moved. Empty,
// and no height, while every rule's folder exists.
Item {
    id: banner
    property ProjectsServices services: null
    property var project: ({})
    // The project's folders as the tree knows them (offered by "Reassign").
    // Typed, so that the model's list reaches the banner's model as it is:
    // as a plain value it became a script array of thousands of strings and
    // then a list again on every change of the tree.
    property list<string> validPaths
    // The banner never grows past this: beyond it, it scrolls.
    property real maximumHeight: Infinity
    // While held, nothing of the banner is made or shown (its rules are
    // still checked), so that what holds it can draw first what matters more.
    property bool held: false
    readonly property OrphanedRulesModel model: orphans

    implicitHeight: shown.item ? Math.min(shown.item.contentHeight, maximumHeight) : 0
    visible: shown.active

    OrphanedRulesModel {
        id: orphans
        services: banner.services
        project: banner.project
        validPaths: banner.validPaths
    }

    // Made while some rule has lost its folder: most projects have none,
    // and the banner's rows, buttons and scroll bar held up their opening.
    Loader {
        id: shown
        anchors.fill: parent
        active: orphans.count > 0 && !banner.held
        sourceComponent: scrolling
    }
    Component {
        id: scrolling
        Flickable {
            id: scroller
            objectName: "orphanScroller"
            contentWidth: width
            contentHeight: column.implicitHeight + 16
            clip: contentHeight > height
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            // The control Tab lands on below the fold is scrolled into sight.
            FocusInView { flickable: scroller; active: scroller.interactive }

            Column {
                id: column
                x: 16; y: 8
                width: banner.width - 32
                spacing: 12

                FilePickerNote { width: parent.width; picker: rootPicker }

                Rectangle {
                    objectName: "orphanHeader"
                    width: parent.width
                    height: header.implicitHeight + 16
                    radius: 6
                    color: Qt.rgba(0.984, 0.749, 0.141, 0.06)
                    border.width: 0.5
                    border.color: Qt.rgba(0.984, 0.749, 0.141, 0.15)
                    Row {
                        id: header
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24
                        spacing: 8
                        SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "exclamationmark.circle.fill"; size: 13; color: "#FBBF24" }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "orphanCount"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 21 - 8 - reassignFolder.width - 8
                            elide: Text.ElideRight
                            text: orphans.countSentence
                            font.family: Design.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Qt.rgba(0.984, 0.749, 0.141, 0.85)
                        }
                        AbstractButton {
                            // Where the keyboard is, and Return presses it as Space does.
                            FocusRing {}
                            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                            id: reassignFolder
                            objectName: "reassignProjectFolder"
                            anchors.verticalCenter: parent.verticalCenter
                            hoverEnabled: true
                            implicitWidth: reassignContent.implicitWidth + 20
                            implicitHeight: reassignContent.implicitHeight + 8
                            ToolTip.visible: hovered
                            ToolTip.text: "Point this project at its new location on disk. Existing rules keep their relative paths and re-resolve against the new root."
                            onClicked: rootPicker.open()
                            background: Rectangle {
                                radius: height / 2
                                color: Qt.rgba(0.376, 0.647, 0.98, 0.1)
                                border.width: 0.5
                                border.color: Qt.rgba(0.376, 0.647, 0.98, 0.25)
                            }
                            contentItem: Item {
                                implicitWidth: reassignContent.implicitWidth
                                implicitHeight: reassignContent.implicitHeight
                                Row {
                                    id: reassignContent
                                    anchors.centerIn: parent
                                    spacing: 4
                                    SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "gearshape"; size: 10; color: "#60A5FA" }
                                    Text {
                                        text: "Reassign folder"
                                        font.family: Design.fontFamily
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                        color: "#60A5FA"
                                    }
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "orphanError"
                    visible: orphans.errorMessage !== ""
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: orphans.errorMessage
                    font: Design.small
                    color: "#F87171"
                }

                Repeater {
                    model: orphans.groups
                    Column {
                        id: group
                        required property var modelData
                        width: column.width
                        spacing: 8
                        Row {
                            spacing: 6
                            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "folder"; size: 11; color: "#FBBF24"; opacity: 0.6 }
                            NameText {
                                objectName: "missingFolder"
                                anchors.verticalCenter: parent.verticalCenter
                                name: group.modelData.missingFolder
                                textFormat: Text.PlainText
                                font.family: Design.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                font.strikeout: true
                                color: Qt.rgba(1, 1, 1, 0.5)
                            }
                        }
                        Repeater {
                            model: group.modelData.rules
                            Rectangle {
                                id: ruleRow
                                required property var modelData
                                objectName: "orphanRow"
                                width: group.width
                                height: 30
                                radius: 4
                                color: Qt.rgba(0.984, 0.749, 0.141, 0.03)
                                Row {
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 16
                                    spacing: 8
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: badge.implicitWidth + 10
                                        height: badge.implicitHeight + 4
                                        radius: 3
                                        color: Qt.rgba(1, 1, 1, 0.06)
                                        Text {
                                            id: badge
                                            anchors.centerIn: parent
                                            text: ruleRow.modelData.label
                                            textFormat: Text.PlainText
                                            font.family: Design.fontFamily
                                            font.pixelSize: 10
                                            font.weight: Font.DemiBold
                                            color: Qt.rgba(1, 1, 1, 0.5)
                                        }
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - badge.implicitWidth - 10 - reassign.width - 22 - 24
                                        text: ruleRow.modelData.summary
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font.family: Design.fontFamily
                                        font.pixelSize: 12
                                        color: Qt.rgba(1, 1, 1, 0.45)
                                    }
                                    // The row's two actions are plain items that take a tap:
                                    // a full control each, and a popup made for every
                                    // orphaned rule, held up the opening of its project.
                                    Text {
                                        id: reassign
                                        objectName: "reassignRule"
                                        signal clicked()
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Reassign"
                                        font.family: Design.fontFamily
                                        font.pixelSize: 11
                                        font.weight: Font.Medium
                                        color: Qt.rgba(0.376, 0.647, 0.98, 0.7)
                                        Accessible.role: Accessible.Button
                                        Accessible.name: text
                                        Accessible.onPressAction: clicked()
                                        TapHandler { onTapped: reassign.clicked() }
                                        // The picker is made on the first press.
                                        onClicked: {
                                            pickerHolder.active = true
                                            const picker = pickerHolder.item
                                            picker.visible ? picker.close() : picker.open()
                                        }
                                        Loader {
                                            id: pickerHolder
                                            active: false
                                            sourceComponent: pickerPopup
                                        }
                                        Component {
                                            id: pickerPopup
                                            Popup {
                                                id: picker
                                                objectName: "folderPicker"
                                                parent: reassign
                                                x: reassign.width - width
                                                y: reassign.height + 4
                                                width: 250
                                                height: 300
                                                padding: 0
                                                background: Rectangle { color: Qt.rgba(0.102, 0.106, 0.137, 0.95); radius: 6 }
                                                // The list is made while the picker is open only: a
                                                // project of thousands of folders would otherwise
                                                // build it for every orphaned rule.
                                                contentItem: Loader {
                                                    active: picker.visible
                                                    sourceComponent: pickerList
                                                }
                                                Component {
                                                    id: pickerList
                                                    ListView {
                                                        clip: true
                                                        topMargin: 8
                                                        bottomMargin: 8
                                                        spacing: 2
                                                        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                                                        model: [""].concat(orphans.pickerPaths)
                                                        delegate: AbstractButton {
                                                            // Where the keyboard is, and Return presses it as Space does.
                                                            FocusRing {}
                                                            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                                                            required property string modelData
                                                            required property int index
                                                            objectName: "pickerEntry"
                                                            width: ListView.view.width - 16
                                                            x: 8
                                                            implicitHeight: entry.implicitHeight + 8
                                                            onClicked: {
                                                                orphans.reassignRule(ruleRow.modelData.id, modelData)
                                                                picker.close()
                                                            }
                                                            contentItem: Row {
                                                                id: entry
                                                                leftPadding: 8
                                                                spacing: 6
                                                                SymbolIcon {
                                                                    visible: index > 0
                                                                    anchors.verticalCenter: parent.verticalCenter
                                                                    name: "folder"; size: 10; color: "white"; opacity: 0.3
                                                                }
                                                                NameText {
                                                                    name: index === 0 ? "(root folder)" : modelData
                                                                    textFormat: Text.PlainText
                                                                    font.family: Design.fontFamily
                                                                    font.pixelSize: 12
                                                                    color: Qt.rgba(1, 1, 1, index === 0 ? 0.5 : 0.7)
                                                                }
                                                            }
                                                        }
                                                    }
                                                }
                                            }
                                        }
                                    }
                                    Item {
                                        id: trash
                                        objectName: "deleteOrphan"
                                        signal clicked()
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 22; height: 22
                                        Accessible.role: Accessible.Button
                                        Accessible.name: "Delete this rule"
                                        Accessible.onPressAction: clicked()
                                        HoverHandler { id: trashHover }
                                        ToolTip.visible: trashHover.hovered
                                        ToolTip.text: "Delete this rule"
                                        TapHandler { onTapped: trash.clicked() }
                                        onClicked: orphans.deleteRule(ruleRow.modelData.id)
                                        SymbolIcon { anchors.centerIn: parent; name: "trash"; size: 10; color: "white"; opacity: 0.3 }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    FilePicker {
        id: rootPicker
        title: "Choose the project's folder"
        acceptLabel: "Choose"
        mode: FilePicker.Folder
        onChosen: urls => orphans.reassignProjectFolder(urls[0].toString())
    }
}
