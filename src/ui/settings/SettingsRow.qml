import QtQuick
import QtQuick.Layouts
import Quimo.Design

// One row of a settings card: a title, an optional description under it, and
// the control at the trailing edge.
RowLayout {
    id: row
    property string title
    property string description
    default property alias control: holder.data

    spacing: 12
    Layout.fillWidth: true

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        SettingsText {
            text: row.title
            face: Design.caption
            strength: 0.55
            Layout.fillWidth: true
        }
        SettingsText {
            visible: row.description.length > 0
            text: row.description
            face: Design.micro
            strength: 0.2
            Layout.fillWidth: true
        }
    }
    Item {
        id: holder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
    }
}
