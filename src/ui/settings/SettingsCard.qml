import QtQuick
import QtQuick.Layouts
import Quimo.Design

// The glass card that holds a block's rows, 12 points in from the sides and 8
// from top and bottom.
GlassSurface {
    id: card
    default property alias rows: column.data
    property real spacing: 12
    property real horizontalInset: 12
    property real verticalInset: 8
    depth: Design.Card
    // The rows keep clear of the corners: the plain clip cuts them the same,
    // without an offscreen layer per card.
    roundedClip: false
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * verticalInset
    ColumnLayout {
        id: column
        x: card.horizontalInset
        y: card.verticalInset
        width: card.width - 2 * card.horizontalInset
        spacing: card.spacing
    }
}
