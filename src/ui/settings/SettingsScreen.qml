import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// The settings screen of the main window: the title, the General / Files &
// Privacy switch, and the chosen tab's blocks with the help link under them.
// The main window's router keeps which tab is chosen (so it survives visiting
// other screens); a click asks for the other tab through `tabSelected`, which
// writes it there. Every control writes its setting at once: there is no save.
Item {
    id: screen
    // The main window's router (MainRouter); without one the owner binds
    // `selectedTab` and follows `tabSelected` itself.
    property var router: null
    // What the screen shows and changes; nothing is drawn below the tab bar
    // without it.
    property SettingsScreenModel services: null
    readonly property SettingsScreenModel model: services
    property string selectedTab: router ? router.settingsSubTab : "general"
    signal tabSelected(string tab)
    onTabSelected: tab => { if (router) router.settingsSubTab = tab }
    // Inside the main window the application hands the model in; a window
    // that forgot to would show an empty screen without a word.
    Component.onCompleted: if (router && !services) console.warn("SettingsScreen: shown without its services")

    readonly property var tabs: ["general", "files"]
    function titleOf(tab) { return tab === "files" ? "Files & Privacy" : "General" }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            spacing: 12
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.bottomMargin: 16
            Text {
                text: "Settings"
                font: Design.heading
                color: Qt.rgba(1, 1, 1, 0.85)
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            GlassSegmentedControl {
                objectName: "settingsTabs"
                options: screen.tabs
                selection: screen.tabs.indexOf(screen.selectedTab) >= 0 ? screen.selectedTab : "general"
                labels: screen.titleOf
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.alignment: Qt.AlignHCenter
                onActivated: tab => screen.tabSelected(tab)
            }
            // A setting that did not reach the disk is said here, with why:
            // it holds in this run, and a later save that succeeds keeps it.
            SettingsText {
                objectName: "saveProblem"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: !!screen.model && screen.model.saveProblem !== ""
                text: visible ? "Quimo couldn\u2019t save your settings: " + screen.model.saveProblem
                                + ". What you changed holds until Quimo quits; make room and change a setting again to keep it."
                              : ""
                color: Design.warning
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.alignment: Qt.AlignHCenter
            }
        }

        Flickable {
            id: scroller
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.height + 24
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; width: 6 }
            // The control Tab lands on below the fold is scrolled into sight.
            FocusInView { flickable: scroller }

            // A plain column, not a layout: the tab's loader incubates it
            // between frames, and its item arrives when the incubation ends,
            // not while a layout arranges its children. Nothing inside a tab
            // loads asynchronously, so a tab switch ends one incubation (the
            // loader's own) and never leaves one running in a dropped tab.
            Column {
                id: body
                spacing: 16
                width: Math.min(520, scroller.width - 48)
                x: (scroller.width - width) / 2
                y: 12
                Loader {
                    id: content
                    objectName: "tabContent"
                    width: parent.width
                    // A tab change builds the other tab afresh, between frames.
                    asynchronous: true
                    sourceComponent: !screen.model ? null : screen.selectedTab === "files" ? filesTab : generalTab
                    opacity: status === Loader.Ready ? 1 : 0
                    Behavior on opacity { enabled: !Design.reduceMotion; SpringNumberAnimation { spring: Design.springQuick } }
                    onSourceComponentChanged: scroller.contentY = 0
                }
                HelpGuideLink { anchors.horizontalCenter: parent.horizontalCenter }
            }
        }
    }

    Component {
        id: generalTab
        GeneralTab { model: screen.model }
    }
    Component {
        id: filesTab
        FilesTab {
            model: screen.model
            onClearVaultRequested: clearSheet.isPresented = true
        }
    }

    GlassSheet {
        id: clearSheet
        objectName: "clearVaultSheet"
        anchors.fill: parent
        onCloseRequested: isPresented = false
        // The content's own width and an inset of 20 on every side.
        panelWidth: 380
        content: Component {
            Item {
                implicitHeight: clearColumn.implicitHeight + 40
                ColumnLayout {
                    id: clearColumn
                    objectName: "clearVaultContent"
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 16
                    SettingsText {
                        text: "⚠"
                        font.pixelSize: 28
                        color: Design.hex("#F87171")
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        text: "Delete all vault backups?"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.85)
                        Layout.alignment: Qt.AlignHCenter
                    }
                    SettingsText {
                        text: "This will permanently delete " + screen.model.vault.fileCount + " backed-up files ("
                              + screen.model.vault.formattedSize + "). You will not be able to undo any previous file moves."
                        face: Design.caption
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        spacing: 12
                        Layout.alignment: Qt.AlignHCenter
                        GlassButton {
                            objectName: "cancelClear"
                            label: "Cancel"
                            style: GlassButton.Style.Secondary
                            onClicked: clearSheet.isPresented = false
                        }
                        GlassButton {
                            objectName: "confirmClear"
                            label: "Delete all"
                            style: GlassButton.Style.Destructive
                            onClicked: {
                                screen.model.vault.clear()
                                clearSheet.isPresented = false
                            }
                        }
                    }
                }
            }
        }
    }
}
