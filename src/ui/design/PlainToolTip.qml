import QtQuick
import QtQuick.Controls

// The one tooltip of every screen: the attached `ToolTip.text` of any item is
// drawn here (installPlainToolTip makes it the engine's shared tooltip). Its
// text is always plain: a name or anything the service wrote that reaches a
// tooltip is never read as markup. Views pass outside text through the name
// display before it gets here.
ToolTip {
    id: tip
    objectName: "plainToolTip"
    contentItem: Text {
        objectName: "plainToolTipText"
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
