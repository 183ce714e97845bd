import QtQuick
import Quimo.Answer
import Quimo.Banner
import Quimo.Design
import Quimo.Transcript

// One answer: the activity row, the timeline of what it did, the answer card,
// the text (a quoted caption under an answer card), and under the newest
// answer up to three suggestion chips.
Column {
    id: root
    objectName: "assistantBubble"
    required property TranscriptMessage message
    property bool previewReduceMotion: false
    spacing: 8

    Item {
        id: contentRow
        width: root.width
        height: column.implicitHeight
        Column {
            id: column
            // At least 16 stays free at the trailing edge.
            width: contentRow.width - 16
            spacing: 0

            // The parts most answers lack are made only when there: a long
            // transcript then builds little more than the text of each row.
            Loader {
                active: root.message.hasActivity
                visible: active
                width: column.width
                sourceComponent: ActivityDisclosure {
                    width: column.width
                    steps: root.message.steps
                    title: root.message.activityTitle
                    previewReduceMotion: root.previewReduceMotion
                    bottomPadding: 8
                }
            }
            Loader {
                active: root.message.hasTimeline
                visible: active
                width: column.width
                sourceComponent: Column {
                    objectName: "timeline"
                    width: column.width
                    TimelineRail {
                        width: column.width
                        Repeater {
                            model: root.message.nodes
                            delegate: Loader {
                                id: slot
                                required property var modelData
                                width: column.width
                                sourceComponent: ({
                                    moved: movedNode, undoAll: undoAllRow, renamed: renamedNode, created: createdNode,
                                    deleted: deletedNode, uncertain: uncertainNode, listed: listedNode, showMore: showMoreNode
                                })[modelData.kind] || null
                                Component {
                                    id: movedNode
                                    TimelineNode {
                                        message: root.message; fileKind: "moved"; fileIndex: slot.modelData.index
                                        accent: "moved"
                                        MovedNodeContent { width: parent.width; node: slot.modelData; message: root.message }
                                    }
                                }
                                Component {
                                    id: undoAllRow
                                    Item {
                                        objectName: "undoAllRow"
                                        implicitHeight: Math.max(undoAll.implicitHeight, undoAllNote.visible ? undoAllNote.implicitHeight : 0)
                                        Text {
                                            id: undoAllNote
                                            textFormat: Text.PlainText
                                            objectName: "undoAllNote"
                                            visible: (slot.modelData.note || "") !== ""
                                            anchors.left: parent.left
                                            anchors.right: undoAll.left
                                            anchors.rightMargin: 8
                                            anchors.verticalCenter: undoAll.verticalCenter
                                            wrapMode: Text.Wrap
                                            text: slot.modelData.note || ""
                                            color: Qt.rgba(Design.error.r, Design.error.g, Design.error.b, 0.85)
                                            font.family: Design.fontFamily
                                            font.pixelSize: 11
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: text
                                        }
                                        UndoButton {
                                            id: undoAll
                                            objectName: "undoAllButton"
                                            anchors.right: parent.right
                                            label: qsTr("Undo all %1").arg(slot.modelData.count)
                                            tint: Qt.rgba(Design.error.r, Design.error.g, Design.error.b, 0.85)
                                            enabled: !root.message.undoingAll
                                            Accessible.name: qsTr("Undo all %1 moves").arg(slot.modelData.count)
                                            onClicked: root.message.undoAllMoves()
                                        }
                                    }
                                }
                                Component {
                                    id: renamedNode
                                    TimelineNode {
                                        message: root.message; fileKind: "renamed"; fileIndex: slot.modelData.index
                                        RenamedNodeContent { width: parent.width; node: slot.modelData; message: root.message }
                                    }
                                }
                                Component {
                                    id: createdNode
                                    TimelineNode {
                                        message: root.message; fileKind: "created"; fileIndex: slot.modelData.index
                                        CreatedNodeContent { width: parent.width; node: slot.modelData; message: root.message }
                                    }
                                }
                                Component {
                                    id: deletedNode
                                    TimelineNode {
                                        DeletedNodeContent { width: parent.width; node: slot.modelData; message: root.message }
                                    }
                                }
                                Component {
                                    id: uncertainNode
                                    TimelineNode {
                                        message: root.message; fileKind: "uncertain"; fileIndex: slot.modelData.index
                                        accent: "uncertain"
                                        UncertainNodeContent { width: parent.width; node: slot.modelData; message: root.message }
                                    }
                                }
                                Component {
                                    id: listedNode
                                    TimelineNode {
                                        message: root.message; fileKind: "listed"; fileIndex: slot.modelData.index
                                        ListedNodeContent { width: parent.width; node: slot.modelData; message: root.message }
                                    }
                                }
                                Component {
                                    id: showMoreNode
                                    TimelineNode {
                                        Text {
                                            objectName: "showMore"
                                            text: slot.modelData.label
                                            textFormat: Text.PlainText
                                            font: Design.small
                                            color: Qt.rgba(1, 1, 1, 0.55)
                                            Accessible.role: Accessible.Button
                                            Accessible.name: slot.modelData.accessibleName
                                            Accessible.onPressAction: root.message.showMoreListed()
                                            MouseArea {
                                                anchors.fill: parent
                                                cursorShape: Qt.PointingHandCursor
                                                onClicked: root.message.showMoreListed()
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Item {
                        visible: root.message.showsSeparator
                        width: column.width
                        height: 12 + 0.5 + 10
                        Rectangle {
                            objectName: "separator"
                            y: 12
                            width: parent.width
                            height: 0.5
                            color: Qt.rgba(1, 1, 1, 0.06)
                        }
                    }
                }
            }
            Loader {
                active: root.message.hasPresentation
                visible: active
                width: column.width
                sourceComponent: PresentationView {
                    width: column.width
                    model: root.message.presentation
                    onPreview: path => QuickLook.toggle(path)
                }
            }
            Item {
                visible: root.message.hasPresentation && root.message.content.length > 0
                width: 1
                height: 8
            }
            Loader {
                active: root.message.content.length > 0 && root.message.textIsCaption
                visible: active
                width: column.width
                sourceComponent: Text {
                    objectName: "answerCaption"
                    width: column.width
                    text: "\u201C" + NameDisplay.prose(root.message.content) + "\u201D"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: Design.fontFamily
                    font.pixelSize: 13
                    font.italic: true
                    color: Qt.rgba(1, 1, 1, 0.35)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            TextEdit {
                objectName: "answerText"
                visible: root.message.content.length > 0 && !root.message.textIsCaption
                width: column.width
                // The service's words, with nothing in them able to reorder them.
                text: NameDisplay.prose(root.message.content)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.85)
                selectionColor: Qt.rgba(1, 1, 1, 0.25)
                // A read-only editor is left off the accessibility tree
                // unless it says what it is: a screen reader reads the
                // answer as a label, its words as shown.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Loader {
        active: root.message.chips.length > 0
        visible: active
        width: root.width - 16
        sourceComponent: Row {
            id: chipRow
            objectName: "chipRow"
            width: parent ? parent.width : 0
            leftPadding: 4
            spacing: 8
            // The chips stay on one line inside the column: when their labels
            // need more room than there is, the longest are cut to one width,
            // as little as lets them all fit, and the shorter keep theirs.
            readonly property real widest: {
                const widths = [];
                for (let i = 0; i < children.length; ++i)
                    if (children[i].objectName === "suggestionChip")
                        widths.push(children[i].implicitWidth);
                widths.sort((a, b) => a - b);
                let room = width - leftPadding - spacing * Math.max(0, widths.length - 1);
                for (let i = 0; i < widths.length; ++i) {
                    const share = room / (widths.length - i);
                    if (widths[i] > share)
                        return Math.max(0, share);
                    room -= widths[i];
                }
                return Infinity;
            }
            Repeater {
                model: root.message.chips
                delegate: SuggestionChip {
                    required property var modelData
                    required property int index
                    width: Math.min(implicitWidth, chipRow.widest)
                    label: modelData.label
                    prompt: modelData.prompt
                    onChosen: root.message.suggest(index)
                }
            }
        }
    }
}
