import QtQuick
import QtQuick.Controls
import Quimo.Banner

// A row of pills over a list of {key, label, icon}: a click triggers the
// banner's control of that key. A suggestion pill also carries its prompt
// (handed over on click, shown as help), its width cap and its spoken name.
// The banner never takes the keyboard as it shows, so the row says how to
// hand it over.
Row {
    id: pills
    required property BannerModel banner
    property var pillModel: []
    spacing: 6
    readonly property string keyboardHint: qsTr("Press F6 in Quimo's window to reach this banner by keyboard")
    Accessible.role: Accessible.Grouping
    Accessible.description: keyboardHint
    HoverHandler { id: rowHover }
    ToolTip.visible: rowHover.hovered && pills.pillModel.length > 0
    ToolTip.delay: 1500
    ToolTip.text: keyboardHint
    Repeater {
        model: pills.pillModel
        delegate: NotifPill {
            required property var modelData
            objectName: "pill_" + modelData.key
            label: modelData.label
            icon: modelData.icon
            help: modelData.help !== undefined ? modelData.help : ""
            maxLabelWidth: modelData.maxLabelWidth !== undefined ? modelData.maxLabelWidth : -1
            Accessible.name: modelData.accessibleName !== undefined ? modelData.accessibleName : modelData.label
            onClicked: modelData.prompt !== undefined ? pills.banner.chipTap(modelData.prompt) : pills.banner.trigger(modelData.key)
        }
    }
}
