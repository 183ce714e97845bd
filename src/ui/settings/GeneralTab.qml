import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design
import Quimo.Settings

// The General tab: the shortcut, the banner, who the person is, the voice
// vocabulary and the version.
ColumnLayout {
    id: tab
    required property SettingsScreenModel model
    spacing: 20

    HotkeySection { hotkey: tab.model.hotkey }
    BannerSection { banner: tab.model.banner }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SectionLabel { label: "First Name" }
        GlassInput {
            objectName: "firstName"
            placeholder: "Your first name"
            characterLimit: Design.firstNameLimit
            escapesControls: true
            text: tab.model.userName
            Layout.fillWidth: true
            onEdited: t => tab.model.userName = t
        }
    }
    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SectionLabel { label: "About You" }
        GlassInput {
            objectName: "aboutYou"
            placeholder: "e.g. Freelance designer, lots of client assets"
            // A description of up to the limit reads whole, wrapped, not
            // scrolled sideways on one line.
            isMultiline: true
            characterLimit: Design.aboutLimit
            escapesControls: true
            text: tab.model.aboutText
            Layout.fillWidth: true
            onEdited: t => tab.model.aboutText = t
        }
        SettingsText { text: "Helps Quimo understand your files" }
    }

    VocabularyBlock { editor: tab.model.vocabulary }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        SectionLabel { label: "App" }
        SettingsCard {
            SettingsRow {
                title: "Version"
                SettingsText { objectName: "appVersion"; text: tab.model.settings.appVersion; face: Design.monoCaption; wrapMode: Text.NoWrap }
            }
        }
        AbstractButton {
            // Where the keyboard is, and Return presses it as Space does.
            FocusRing {}
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            objectName: "whatsNew"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: whatsNewRow.implicitWidth + 24
            implicitHeight: whatsNewRow.implicitHeight + 12
            Accessible.name: "What's new"
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.04)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.08)
            }
            contentItem: Item {
                Row {
                    id: whatsNewRow
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolIcon { name: "sparkles"; size: 10; color: Qt.rgba(1, 1, 1, 0.35); anchors.verticalCenter: parent.verticalCenter }
                    SettingsText { text: "What's new"; font.weight: Font.Medium; wrapMode: Text.NoWrap }
                }
            }
            onClicked: tab.model.showWhatsNew()
        }
    }
}
