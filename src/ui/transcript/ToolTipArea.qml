import QtQuick
import QtQuick.Controls

// A tooltip shown while `shown`, after the usual delay.
Item {
    property string text
    property bool shown: false
    ToolTip.visible: shown && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 600
}
