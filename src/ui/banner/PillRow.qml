import QtQuick
import Quimo.Banner

// A row of pills over a list of {key, label, icon}: a click triggers the
// banner's control of that key.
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
            onClicked: pills.banner.trigger(modelData.key)
        }
    }
}
