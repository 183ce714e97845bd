import QtQuick
import Quimo.Answer
import Quimo.Design

// A structured answer as its presentation asks: one file or folder large, a
// list of rows, grouped files (chat only), an answer card or a stack of cards.
// Passive: it draws what its model holds; the rows and heroes act on files.
Item {
    id: view
    objectName: "presentationView"
    required property PresentationModel model
    // Space over one of its files: the owner shows that file's preview.
    signal preview(string path)

    implicitWidth: 320
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: view.width
        sourceComponent: ({
            fileHero: fileHero, folderHero: folderHero, rows: rows,
            groups: groups, answer: answer, cards: cards
        })[view.model.kind] || null
    }

    Component {
        id: fileHero
        Item {
            implicitHeight: hero.implicitHeight
            FileHero {
                id: hero
                // At most 280 wide in a chat message; the banner's full width.
                width: view.model.chat ? Math.min(280, view.width) : view.width
                entry: view.model.entries[0]
                onPreview: path => view.preview(path)
                // The file under the pointer is the one Space previews, from any window.
                onHoveredChanged: view.model.fileHovered(entry.path, hovered)
            }
        }
    }
    Component {
        id: folderHero
        FolderHero {
            width: view.width
            entry: view.model.entries[0]
        }
    }
    Component {
        id: rows
        Column {
            objectName: "rows"
            width: view.width
            spacing: 2
            Repeater {
                model: view.model.entries
                delegate: Loader {
                    id: slot
                    required property var modelData
                    width: view.width
                    sourceComponent: modelData.isFolder ? folderRow : fileRow
                    Component {
                        id: fileRow
                        FileRow {
                            entry: slot.modelData
                            onPreview: path => view.preview(path)
                            onHoveredChanged: view.model.fileHovered(entry.path, hovered)
                        }
                    }
                    Component { id: folderRow; FolderRow { entry: slot.modelData } }
                }
            }
        }
    }
    Component {
        id: groups
        GroupedFilesSection {
            width: view.width
            summary: view.model.summary
            groups: view.model.groups
            onPreview: path => view.preview(path)
        }
    }
    Component {
        id: answer
        AnswerCard {
            width: view.width
            answer: view.model.answer
            chat: view.model.chat
        }
    }
    Component {
        id: cards
        Column {
            objectName: "cards"
            width: view.width
            spacing: 8
            Repeater {
                model: view.model.cards
                delegate: CardView {
                    required property var modelData
                    width: view.width
                    card: modelData
                    hero: view.model.cards.length === 1
                }
            }
        }
    }
}
