import QtQuick
import QtQuick.Controls
import Quimo.Design
import Quimo.Banner
import Quimo.Answer
import Quimo.DragCopy

// One stashed file as a card of the grid: its name and size, a preview of its
// contents (a picture, a PDF's first page, the first lines of a text, else
// its type), and below either where it came from and the time it has left or,
// on hover, its actions. Dragging it drags out a copy of the file.
Rectangle {
    id: card
    objectName: "stashCard"
    required property int index
    required property string filename
    required property string fileExtension
    required property string stashPath
    required property string sizeText
    required property string sourceDomain
    required property string stashedAgo
    required property string expiryLabel
    required property string expiryColor

    signal sortRequested(int index)
    // Extends by the days typed into "Add days"; answers whether they were
    // taken.
    property var extendBy: null
    signal revealRequested(int index)
    signal trashRequested(int index)
    // The pointer entered the card or clicked it.
    signal pointed(int index, bool clicked)
    // The card the grid's Space previews.
    property bool selected: false
    // Chosen by the keyboard, which is in the grid or on the card's actions:
    // the card shows them as it does under the pointer, so Tab reaches them.
    property bool keyChosen: false
    // Chosen, and the grid itself holds the keyboard: the card shows where it is.
    property bool keyFocus: false

    readonly property bool hovered: hover.hovered
    readonly property bool showsActions: hovered || keyChosen
    // The actions are still out after the pointer left.
    property bool actionsOut: false
    readonly property color tint: expiryColor.length > 0 ? expiryColor : Qt.rgba(1, 1, 1, 0.35)
    // 0 at rest, 1 hovered; the frame, its shadow and the lift follow it.
    property real lift: 0
    // 1 at rest, 0 hovered: where the file came from and its time left, which
    // make way for the actions.
    property real restingLine: 1
    // The lift or the fade is on its way (a spring may ring past its end).
    property bool moving: false
    onHoveredChanged: if (hovered) pointed(index, false)

    height: 190
    radius: 10
    color: Qt.rgba(1, 1, 1, 0.03 + 0.04 * lift)
    border.width: 0.5
    border.color: selected && !hovered ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.08 + 0.12 * lift)
    scale: 1 + 0.02 * lift
    z: lift > 0 ? 1 : 0
    HoverHandler { id: hover }
    FocusRing { focused: card.keyFocus; controlRadius: card.radius }
    TapHandler {
        onTapped: card.pointed(card.index, true)
        onDoubleTapped: card.revealRequested(card.index)
    }
    DragHandler {
        target: null
        onActiveChanged: if (active) FileCopyDrag.start(card.stashPath)
    }
    // What the pointer brings: the lift, with a soft shadow under the card,
    // and the resting line's fade follow it, and its tooltip waits. Made when
    // the pointer comes and gone once the card is at rest again: a card that
    // was never pointed at holds no shadow, animations or tooltip.
    Loader {
        z: -1
        active: card.showsActions || card.moving || card.lift !== 0 || card.restingLine !== 1
        sourceComponent: Item {
            id: motion
            objectName: "stashCardMotion"
            width: card.width
            height: card.height
            Rectangle {
                visible: card.lift > 0.01
                x: 2
                y: 4
                width: card.width - 4
                height: card.height
                radius: card.radius
                color: Qt.rgba(0, 0, 0, 0.35 * card.lift)
            }
            ToolTip.visible: card.hovered
            ToolTip.delay: 800
            ToolTip.text: "Double-click to show in your file manager"
            // Each ends exactly where it was sent, so that the loader lets go
            // of a card at rest (a spring may ring past its end on the way).
            SpringNumberAnimation {
                id: liftMotion
                target: card
                property: "lift"
                spring: Design.springSmooth
                onFinished: card.lift = to
            }
            NumberAnimation {
                id: lineMotion
                target: card
                property: "restingLine"
                duration: 150
                easing.type: Easing.OutQuad
                onFinished: card.restingLine = to
            }
            readonly property bool running: liftMotion.running || lineMotion.running
            onRunningChanged: card.moving = running
            function follow() {
                const lifted = card.showsActions
                if (Design.reduceMotion) {
                    liftMotion.stop()
                    lineMotion.stop()
                    card.lift = lifted ? 1 : 0
                    card.restingLine = lifted ? 0 : 1
                    return
                }
                liftMotion.to = lifted ? 1 : 0
                lineMotion.to = lifted ? 0 : 1
                liftMotion.restart()
                lineMotion.restart()
            }
            Component.onCompleted: follow()
            Connections {
                target: card
                function onShowsActionsChanged() { motion.follow() }
            }
        }
    }

    Row {
        id: header
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        FileChip { id: chip; fileExtension: card.fileExtension; size: 18 }
        NameText {
            objectName: "stashCardName"
            width: parent.width - chip.width - size.implicitWidth - 16
            name: card.filename
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.85)
            elide: Text.ElideMiddle
            anchors.verticalCenter: parent.verticalCenter
        }
        Text { textFormat: Text.PlainText; id: size; objectName: "stashCardSize"; text: card.sizeText; font.family: "monospace"; font.pixelSize: 10; color: Qt.rgba(1, 1, 1, 0.2); anchors.verticalCenter: parent.verticalCenter }
    }

    Rectangle {
        id: preview
        anchors.top: header.bottom
        anchors.topMargin: 8
        width: parent.width
        height: 110
        color: filePreview.state === "image" ? Qt.rgba(0, 0, 0, 0.2) : Qt.rgba(1, 1, 1, 0.02)
        // Not clipped: a picture is fitted inside and a text clips itself,
        // and a clip would split the grid's drawing into a batch per card.
        FilePreview { id: filePreview; stash: true; extension: card.fileExtension; path: card.stashPath }
        // Only the view of what the preview found is made: a card holds one
        // of a picture, the first lines of a text, or its type.
        Loader {
            anchors.fill: parent
            sourceComponent: filePreview.state === "image" ? picturePreview
                : filePreview.state === "text" ? textPreview
                : filePreview.state === "none" ? typePreview : null
        }
        Component {
            id: picturePreview
            AnswerPicture {
                id: picture
                path: card.stashPath
                stash: true
                crop: false
                FileChip {
                    anchors.centerIn: parent
                    visible: picture.settled && !picture.loaded
                    fileExtension: card.fileExtension
                    size: 48
                    opacity: 0.65
                }
            }
        }
        Component {
            id: textPreview
            Item {
                AnswerText {
                    objectName: "stashPreviewText"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    height: parent.height - 16
                    // A file's own lines: a control in them shows, and
                    // reorders nothing.
                    text: NameDisplay.prose(filePreview.text)
                    mono: true
                    size: 10
                    level: 0.55
                    maximumLineCount: 5
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    clip: true
                }
            }
        }
        Component {
            id: typePreview
            Item {
                FileChip { anchors.centerIn: parent; fileExtension: card.fileExtension; size: 48; opacity: 0.65 }
            }
        }
    }

    Item {
        anchors.top: preview.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        height: 32
        // Where it came from and the time it has left, faded out together
        // as the actions come.
        Item {
            anchors.fill: parent
            opacity: card.restingLine
            visible: opacity > 0
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text { textFormat: Text.PlainText; visible: card.sourceDomain.length > 0; text: card.sourceDomain; font: Design.small; color: Qt.rgba(1, 1, 1, 0.35) }
                Text { visible: card.sourceDomain.length > 0; text: "\u00B7"; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
                Text { textFormat: Text.PlainText; text: card.stashedAgo; font: Design.small; color: Qt.rgba(1, 1, 1, 0.2) }
            }
            Text {
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.expiryLabel
                font.pixelSize: 10
                font.weight: Font.Medium
                color: card.tint
            }
        }
        // The actions are made when the pointer comes and go once they have
        // faded out: a card at rest holds none of them.
        Loader {
            id: actions
            anchors.fill: parent
            active: card.showsActions || card.actionsOut
            sourceComponent: Item {
                id: actionBox
                opacity: card.showsActions || extend.extending ? 1 : 0
                // Fading out, they are another card's no more: Tab passes
                // them by, on to the actions of the card now chosen.
                enabled: card.showsActions || extend.extending
                // Kept while they still show, fading out, or their "Add days" is open.
                function keep() { card.actionsOut = opacity > 0 || extend.extending }
                Component.onCompleted: keep()
                onOpacityChanged: keep()
                Behavior on opacity { enabled: !Design.reduceMotion; NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    StashActionButton { objectName: "stashSort"; icon: "QuimoSF"; label: "Sort with Quimo"; onClicked: card.sortRequested(card.index) }
                    StashExtendButton {
                        id: extend
                        accept: days => !!card.extendBy && card.extendBy(card.index, days)
                        onExtendingChanged: actionBox.keep()
                    }
                    StashActionButton { objectName: "stashReveal"; icon: "fileManager"; label: "Show in your file manager"; onClicked: card.revealRequested(card.index) }
                }
                StashActionButton {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "stashTrash"
                    icon: "trash"; label: "Trash"; tint: "#F87171"
                    onClicked: card.trashRequested(card.index)
                }
            }
        }
    }
}
