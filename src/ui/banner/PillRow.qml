import QtQuick
import Quimo.Banner

// A row of pills over a list of {key, label, icon}: a click triggers the
// banner's control of that key. A suggestion pill also carries its prompt
// (handed over on click, shown as help), its width cap and its spoken name.
Row {
    id: pills
    required property BannerModel banner
    property var pillModel: []
    spacing: 6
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
