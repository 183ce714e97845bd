import QtQuick
import QtQuick.Controls
import Quimo.Banner
import Quimo.Content
import Quimo.Design
import Quimo.DragCopy

// Everything inside the banner panel: the card on its dark glass with a soft
// shadow, the round dismiss button at its corner, the drag-copy footer under
// the card, the waiting-files tray below, and the drop target through which
// a waiting file joins the current banner. Its implicit height is what the
// panel grows and shrinks to.
Item {
    id: chrome
    objectName: "bannerChrome"
    required property QtObject window
    required property BannerModel banner
    required property QueueTrayModel tray
    required property QueueDragSource queueDrag
    required property PreparationStatusModel preparation

    readonly property real cardWidth: window ? window.cardWidth : 360
    readonly property bool translucent: window ? window.translucent : true
    readonly property point slide: window ? window.slideOffset : Qt.point(0, 0)
    readonly property real measuredRowWidth: rowMeasurer.implicitWidth

    implicitWidth: cardWidth + 40
    implicitHeight: column.implicitHeight + 20
    focus: true
    Keys.onEscapePressed: if (window) window.escapePressed()
    // F6, which handed the keyboard over from Quimo's window, hands it back.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F6 && window) {
            event.accepted = true
            window.returnKeyboard()
        }
    }
    // The file under the pointer that Space previews: a waiting one, or one
    // the answer names.
    readonly property string hoveredFile: window ? window.hoveredFile : tray.hoveredPath
    // Space previews the file under the pointer, and closes that preview.
    Keys.onSpacePressed: event => {
        const path = chrome.hoveredFile
        event.accepted = path.length > 0 && QuickLook.toggle(path)
    }

    // Space from whichever window is in front, while a file is under the
    // pointer: an open preview closes, else the file under the pointer opens.
    Connections {
        target: chrome.window
        function onSpaceFromAnywhere() {
            const path = chrome.hoveredFile
            if (QuickLook.shown && (path.length === 0 || QuickLook.shownPath === path))
                QuickLook.close()
            else if (path.length > 0)
                QuickLook.toggle(path)
        }
    }
    HoverHandler {
        id: hover
        onHoveredChanged: if (chrome.window) chrome.window.hoverChanged(hovered)
    }

    Item {
        id: slider
        x: chrome.slide.x
        y: chrome.slide.y
        width: chrome.width
        height: chrome.height

        Column {
            id: column
            x: 20
            y: 8
            width: chrome.cardWidth
            spacing: 8

            Item {
                id: cardBox
                objectName: "cardBox"
                width: chrome.cardWidth
                height: cardColumn.implicitHeight

                // The shadow, painted inside the panel's margin and fading out towards it.
                Repeater {
                    model: 4
                    delegate: Rectangle {
                        required property int index
                        x: -index * 2
                        y: 3 - index * 2 + 2
                        width: cardBox.width + index * 4
                        height: cardBox.height + index * 4
                        radius: 16 + index * 2
                        color: Qt.rgba(0, 0, 0, chrome.translucent ? 0.09 - index * 0.02 : 0)
                    }
                }
                Rectangle {
                    objectName: "cardBackground"
                    anchors.fill: parent
                    radius: 16
                    color: Qt.rgba(0.09, 0.09, 0.1, chrome.translucent ? 0.9 : 1)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.18 : 0.1)
                }
                // Moves the panel with the pointer where no control takes it.
                MouseArea {
                    anchors.fill: parent
                    onPressed: mouse => chrome.window.pointerPressed(mapToGlobal(mouse.x, mouse.y))
                    onPositionChanged: mouse => chrome.window.pointerMoved(mapToGlobal(mouse.x, mouse.y))
                    onReleased: chrome.window.pointerReleased()
                }
                Column {
                    id: cardColumn
                    width: parent.width
                    BannerCard {
                        banner: chrome.banner
                        cardWidth: chrome.cardWidth
                        copies: footer.item ? footer.item.footerModel : null
                    }
                    // The drag-copy footer is made with the panel, before any
                    // banner, and shows itself only while it has rows: a
                    // burst's banner then fills it rather than building it.
                    // The part after it is made only while it has something
                    // to show, so that the first banner builds the card alone.
                    Loader {
                        id: footer
                        width: parent.width
                        sourceComponent: DragCopyFooter {
                            objectName: "dragCopyFooter"
                            coordinator: chrome.banner.dragCopy
                            onDragChanged: active => chrome.banner.copyDragChanged(active)
                        }
                    }
                    Loader {
                        active: chrome.preparation.shown
                        visible: active
                        anchors.horizontalCenter: parent.horizontalCenter
                        sourceComponent: FilePreparationIndicator {
                            objectName: "preparationIndicator"
                            model: chrome.preparation
                            bottomPadding: 8
                        }
                    }
                }
                DropArea {
                    objectName: "cardDropTarget"
                    anchors.fill: parent
                    keys: ["application/x-quimo-arrival-queue"]
                    onDropped: drop => {
                        drop.accepted = chrome.queueDrag.activeId.length > 0
                            && chrome.tray.addToCurrent(chrome.queueDrag.activeId)
                    }
                }
            }
            // The tray too is made with the panel and shows itself only
            // while files wait: a burst then fills its rows rather than
            // building the whole tray in the turn after its banner.
            Loader {
                visible: chrome.tray.shown
                width: chrome.cardWidth
                height: visible && item ? item.implicitHeight : 0
                sourceComponent: QueueTray {
                    tray: chrome.tray
                    queueDrag: chrome.queueDrag
                }
            }
        }

        // Across the card's top-left corner, dimmed until the pointer is on the banner.
        Item {
            objectName: "dismissButton"
            visible: chrome.banner.dismissShown
            x: column.x - 4
            y: column.y - 4
            width: 16
            height: 16
            opacity: hover.hovered || activeFocus ? 1.0 : 0.55
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
            scale: dismissArea.pressed && !Design.reduceMotion ? 0.92 : 1.0
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Dismiss")
            Accessible.onPressAction: chrome.banner.trigger("dismiss")
            activeFocusOnTab: true
            Keys.onReturnPressed: chrome.banner.trigger("dismiss")
            Keys.onEnterPressed: chrome.banner.trigger("dismiss")
            Keys.onSpacePressed: chrome.banner.trigger("dismiss")
            ToolTip.visible: dismissArea.containsMouse
            ToolTip.delay: 600
            ToolTip.text: qsTr("Dismiss")
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            SymbolIcon { anchors.centerIn: parent; name: "xmark"; size: 7; color: Qt.rgba(1, 1, 1, 0.55) }
            FocusRing { control: parent; controlRadius: parent.width / 2; inside: true }
            MouseArea {
                id: dismissArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: chrome.banner.trigger("dismiss")
            }
        }
    }

    // The row the card's width follows, laid out at opacity 0 (a hidden row
    // would lay out nothing) and never drawn or clicked.
    Row {
        id: rowMeasurer
        objectName: "rowMeasurer"
        opacity: 0
        enabled: false
        y: -1000
        spacing: 8
        Item {
            visible: chrome.banner.kind === "listening"
            width: 28 + 44 + 8
            height: 1
        }
        // The pills as wide as the card's, by their faces alone: a pill's
        // glass, pointer and motion would be made here only to be measured.
        Row {
            objectName: "measuredPills"
            spacing: 6
            Repeater {
                model: chrome.banner.kind === "listening" ? chrome.banner.listeningPills
                    : (chrome.banner.kind === "awaitingChoice" || chrome.banner.kind === "groupAwaitingChoice")
                        ? chrome.banner.arrivalPills : chrome.banner.actionPills
                delegate: Item {
                    required property var modelData
                    implicitWidth: face.implicitWidth + face.padWidth
                    implicitHeight: face.implicitHeight + face.padHeight
                    PillFace {
                        id: face
                        label: parent.modelData.label
                        icon: parent.modelData.icon
                        maxLabelWidth: parent.modelData.maxLabelWidth !== undefined ? parent.modelData.maxLabelWidth : -1
                    }
                }
            }
        }
    }
}
