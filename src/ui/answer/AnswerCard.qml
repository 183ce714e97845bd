import QtQuick
import Quimo.Answer
import QtQuick.Layouts
import Quimo.Design

// A direct answer: a caption, the hero figure sized by its length, a line
// under it, a breakdown with its total, a longer body and the file it came
// from. No frame of its own: the banner or the chat bubble gives it one.
Item {
    id: card
    objectName: "answerCard"
    // The answer as PresentationModel gives it.
    required property var answer
    property bool chat: false
    property bool breakdownExpanded: false

    readonly property var rows: answer.rows || []
    readonly property int visibleRows: !chat ? Math.min(rows.length, 3)
                                             : (breakdownExpanded ? rows.length : Math.min(rows.length, 5))
    readonly property int hiddenRows: rows.length - visibleRows
    readonly property var bands: [
        { size: 42, weight: Font.Bold, spacing: -0.5, monoSpacing: 1.5, level: 0.96 },
        { size: 30, weight: Font.Bold, spacing: -0.3, monoSpacing: 1.2, level: 0.95 },
        { size: 21, weight: Font.DemiBold, spacing: 0, monoSpacing: 0, level: 0.92 },
        { size: 14, weight: Font.DemiBold, spacing: 0, monoSpacing: 0, level: 0.85 }
    ]
    readonly property var band: bands[answer.heroBand || 0]

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    function expandBreakdown() { breakdownExpanded = true }

    Column {
        id: column
        width: card.width
        spacing: 8

        AnswerText {
            objectName: "context"
            width: column.width
            visible: (card.answer.context || "").length > 0
            text: card.answer.context || ""
            size: 15
            weight: Font.Medium
            level: 0.55
            wrapMode: Text.Wrap
        }
        Column {
            width: column.width
            spacing: 2
            visible: card.answer.hasHero === true
            FontMetrics { id: heroMetrics; font: heroText.font }
            SelectableText {
                id: heroText
                objectName: "hero"
                width: column.width
                // A long hero shows at most ten lines.
                height: card.answer.heroBand === 3 ? Math.min(implicitHeight, Math.ceil(heroMetrics.lineSpacing * 10))
                                                   : implicitHeight
                clip: true
                text: card.answer.hero || ""
                size: card.band.size
                weight: card.band.weight
                mono: card.answer.mono === true
                level: card.band.level
                font.letterSpacing: card.answer.mono === true ? card.band.monoSpacing : card.band.spacing
                wrapMode: TextEdit.Wrap
            }
            AnswerText {
                objectName: "heroNote"
                visible: card.answer.heroCut === true
                text: qsTr("Shortened — tap Continue for the rest.")
                size: 10
                level: 0.2
            }
        }
        AnswerText {
            objectName: "subtext"
            width: column.width
            visible: (card.answer.subtext || "").length > 0
            text: card.answer.subtext || ""
            size: 13
            level: 0.55
            wrapMode: Text.Wrap
        }
        Column {
            objectName: "breakdown"
            width: column.width
            spacing: 4
            visible: card.answer.hasBreakdown === true
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("Breakdown, %1 line items").arg(card.rows.length)

            Item {
                width: column.width
                height: 2.5
                Rectangle { width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.09) }
            }
            Repeater {
                objectName: "breakdownRows"
                model: card.visibleRows
                delegate: BreakdownLine {
                    required property int index
                    objectName: "breakdownRow"
                    width: column.width
                    row: card.rows[index]
                    strong: card.rows[index].emphasis === true
                }
            }
            AnswerText {
                objectName: "moreRows"
                visible: card.hiddenRows > 0
                text: qsTr("+ %1 more").arg(card.hiddenRows)
                size: 12
                level: card.chat ? 0.35 : 0.2
                Accessible.role: card.chat ? Accessible.Button : Accessible.StaticText
                Accessible.name: card.chat ? qsTr("Show %1 more line items").arg(card.hiddenRows) : text
                Accessible.onPressAction: if (card.chat) card.expandBreakdown()
                MouseArea {
                    anchors.fill: parent
                    enabled: card.chat
                    cursorShape: card.chat ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: card.expandBreakdown()
                }
            }
            Item {
                width: column.width
                height: 4.5
                visible: card.answer.hasTotal === true
                Rectangle { y: 2; width: parent.width; height: 0.5; color: Qt.rgba(1, 1, 1, 0.09) }
            }
            BreakdownLine {
                objectName: "totalRow"
                visible: card.answer.hasTotal === true
                width: column.width
                row: card.answer.total || ({ label: "", value: "" })
                strong: true
            }
        }
        Column {
            width: column.width
            spacing: 8
            visible: (card.answer.body || "").length > 0
            AnswerText {
                objectName: "body"
                width: column.width
                text: card.answer.body || ""
                size: 13
                level: 0.55
                lineHeight: 1.25
                maximumLineCount: 10
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            AnswerText {
                objectName: "bodyNote"
                visible: card.answer.bodyCut === true
                text: qsTr("Shortened — tap Continue for the rest.")
                size: 10
                level: 0.2
            }
        }
        Item {
            width: column.width
            height: source.height + 4
            visible: card.answer.hasSource === true
            SourceChip {
                id: source
                y: 4
                width: column.width
                entry: card.answer.source || ({})
            }
        }
    }
}
