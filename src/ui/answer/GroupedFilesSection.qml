import QtQuick
import Quimo.Answer
import Quimo.Design

// Files the service arranged in labelled groups (chat only): a summary, then
// up to four groups of up to eight rows, three shown until the group is
// expanded. Expansion is remembered by label and only ever grows.
Column {
    id: section
    objectName: "groupedFiles"
    property string summary
    // As PresentationModel gives them.
    property var groups: []
    property var expandedGroups: ({})
    // Space over one of its files: that file, previewed.
    signal preview(string path)

    function expand(label) {
        var next = Object.assign({}, expandedGroups)
        next[label] = true
        expandedGroups = next
    }

    spacing: 8
    Accessible.role: Accessible.Grouping

    AnswerText {
        objectName: "summary"
        width: section.width
        visible: section.summary.length > 0
        text: section.summary
        size: 13
        weight: Font.Medium
        wrapMode: Text.Wrap
    }
    Repeater {
        model: section.groups
        delegate: Column {
            id: group
            required property var modelData
            readonly property bool expanded: section.expandedGroups[modelData.label] === true
            readonly property int shown: expanded ? modelData.items.length : modelData.foldedVisible
            readonly property string moreKind: expanded ? modelData.openMoreKind : modelData.foldedMoreKind
            readonly property string moreText: expanded ? modelData.openMoreText : modelData.foldedMoreText
            objectName: "group"
            width: section.width
            spacing: 2

            AnswerText {
                objectName: "header"
                topPadding: 4
                text: group.modelData.header
                size: 10
                weight: Font.Medium
                font.letterSpacing: 0.6
                color: group.modelData.emphasis ? Qt.rgba(Design.accent.r, Design.accent.g, Design.accent.b, 0.9)
                                                : Qt.rgba(1, 1, 1, 0.35)
                Accessible.role: Accessible.Heading
                Accessible.name: group.modelData.accessibleLabel
            }
            Repeater {
                model: group.shown
                delegate: FileRow {
                    required property int index
                    width: group.width
                    entry: group.modelData.items[index]
                    onPreview: path => section.preview(path)
                }
            }
            AnswerText {
                objectName: "more"
                visible: group.moreKind.length > 0
                leftPadding: 4
                text: group.moreText
                size: 12
                level: group.moreKind === "button" ? 0.35 : 0.2
                Accessible.role: group.moreKind === "button" ? Accessible.Button : Accessible.StaticText
                Accessible.name: group.moreKind === "button" ? group.modelData.foldedMoreAccessible : text
                Accessible.onPressAction: if (group.moreKind === "button") section.expand(group.modelData.label)
                MouseArea {
                    anchors.fill: parent
                    enabled: group.moreKind === "button"
                    cursorShape: Qt.PointingHandCursor
                    onClicked: section.expand(group.modelData.label)
                }
            }
        }
    }
}
