import QtQuick
import Quimo.Design

// How much time Quimo saved this month: a small label, the amount in large
// figures with its units, and a line that grows with the amount. It draws
// what it is handed and keeps nothing.
Column {
    id: hero
    // [{value, unit}]; empty reads "Nothing.".
    property var amount: []
    property string caption
    spacing: 12

    Text {
        text: "YOU'VE RECLAIMED THIS MONTH"
        font.family: Design.micro.family
        font.pixelSize: Design.micro.pixelSize
        font.weight: Design.micro.weight
        font.letterSpacing: 0.8
        color: Qt.rgba(1, 1, 1, 0.35)
    }

    Item {
        width: parent.width
        height: (hero.amount.length === 0 ? nothing.implicitHeight : figures.implicitHeight) + 2
        Text {
            id: nothing
            objectName: "reclaimedNothing"
            y: 2
            visible: hero.amount.length === 0
            text: "Nothing."
            font: Design.display
            color: Qt.rgba(1, 1, 1, 0.85)
        }
        Row {
            id: figures
            y: 2
            spacing: 2
            visible: hero.amount.length > 0
            Repeater {
                model: hero.amount
                delegate: Row {
                    id: part
                    required property var modelData
                    required property int index
                    spacing: 2
                    Text {
                        id: number
                        textFormat: Text.PlainText
                        objectName: "reclaimedValue"
                        text: part.modelData.value
                        font: Design.display
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "reclaimedUnit"
                        text: part.modelData.unit
                        font: Design.heading
                        color: Qt.rgba(1, 1, 1, 0.55)
                        anchors.baseline: number.baseline
                        rightPadding: part.index < hero.amount.length - 1 ? 10 : 0
                    }
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "reclaimedCaption"
        width: parent.width
        text: hero.caption
        font: Design.caption
        color: Qt.rgba(1, 1, 1, 0.55)
        wrapMode: Text.WordWrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }
}
