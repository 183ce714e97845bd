import QtQuick
import QtQuick.Controls
import Quimo.Answer
import Quimo.Banner
import Quimo.Design

// The banner card: the product icon, what the current state shows, its
// action pills, the files a hotkey answer names and, during a manual capture,
// the keep-listening strip. Passive: it draws its model and hands every click
// to the model's callbacks.
Item {
    id: card
    objectName: "bannerCard"
    required property BannerModel banner
    property real cardWidth: 360
    // The drag-copy footer's rows; a single file's name drags its staged copy.
    property var copies: null
    readonly property string kind: banner.kind
    readonly property var live: banner.live
    readonly property bool typing: banner.typeRowShown

    implicitWidth: cardWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: card.cardWidth

        Item {
            id: mainRow
            width: parent.width
            implicitHeight: Math.max(icon.height + (card.banner.hasAnswerCard ? 10 : 0), stack.implicitHeight + 16)
            height: implicitHeight

            // The product icon's 64-point frame. An application icon keeps a
            // margin inside its frame; drawn edge to edge the tile would touch
            // the card's rim on short cards.
            Item {
                id: icon
                objectName: "productIcon"
                x: 2
                // Beside an answer card the icon keeps to the top; otherwise it is centred.
                y: card.banner.hasAnswerCard ? 10 : (parent.height - height) / 2
                width: 64
                height: 64
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 7
                    radius: 11
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.lighter(Design.accent, 1.25) }
                        GradientStop { position: 1; color: Qt.darker(Design.accent, 1.35) }
                    }
                    SymbolIcon { anchors.centerIn: parent; name: "QuimoSF"; size: 28; color: "white" }
                }
            }
            Column {
                id: stack
                x: icon.x + icon.width + 8
                y: 8
                width: card.cardWidth - x - (card.banner.interruptShown ? 42 : 10)
                spacing: 6
                Loader {
                    id: content
                    objectName: "content"
                    width: stack.width
                    sourceComponent: ({
                        listening: arrival, awaitingChoice: arrival, groupAwaitingChoice: groupAwaiting,
                        processing: progressState, batchProcessing: progressState, hotkeyProcessing: hotkeyProgress,
                        done: doneState, error: errorState, hotkeyListening: hotkeyListening,
                        hotkeyResponse: hotkeyResponse, batchPrompt: batchPrompt, batchListening: batchListening,
                        batchDone: batchDone, dropRejected: dropRejected
                    })[card.kind] || null
                }
                PillRow {
                    objectName: "actionRow"
                    visible: card.banner.actionPills.length > 0
                    banner: card.banner
                    pillModel: card.banner.actionPills
                }
            }
        }
        Loader {
            objectName: "referencedFilesSlot"
            active: card.banner.referencedFilesShown
            visible: active
            x: 14
            width: card.cardWidth - 28
            height: active && item ? item.implicitHeight + 10 : 0
            sourceComponent: ReferencedFilesSection {
                model: card.banner.referencedFiles
                onPreview: path => QuickLook.toggle(path)
            }
        }
        Rectangle {
            objectName: "keepListeningHint"
            visible: card.banner.keepListeningHint
            width: card.cardWidth
            height: visible ? hint.implicitHeight + 14 : 0
            color: "transparent"
            clip: true
            // Square top corners, rounded bottom ones: the strip is the card's bottom edge.
            Rectangle {
                y: -16
                width: parent.width
                height: parent.height + 16
                radius: 16
                color: Qt.rgba(1, 0.84, 0.04, 0.12)
            }
            Row {
                id: hint
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.circle.fill"; size: 10; color: Qt.rgba(1, 0.84, 0.04, 0.85)
                }
                BannerLabel {
                    text: "Recording until you tap Stop \u00B7 change in the tray"
                    size: 10; level: 0.55
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                }
            }
        }
    }

    Item {
        objectName: "interruptButton"
        visible: card.banner.interruptShown
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: 24
        height: 24
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Interrupt")
        ToolTip.visible: interruptArea.containsMouse
        ToolTip.delay: 600
        ToolTip.text: qsTr("Interrupt and return to waiting")
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.18 : 0.08)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.3 : 0.12)
        }
        SymbolIcon {
            anchors.centerIn: parent
            name: "hand.raised"; size: 11
            color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
        }
        MouseArea { id: interruptArea; anchors.fill: parent; hoverEnabled: true; onClicked: card.banner.trigger("interrupt") }
    }

    // Typing moves the keyboard into the type row a moment after it appears.
    Timer {
        id: focusLater
        interval: 50
        onTriggered: {
            const field = card.findTypeField(content.item)
            if (field)
                field.forceActiveFocus()
        }
    }
    onTypingChanged: if (typing && card.banner.autoFocusTextBar) focusLater.restart()
    Component.onCompleted: if (typing && card.banner.autoFocusTextBar) focusLater.restart()
    function findTypeField(item) {
        if (!item)
            return null
        if (item.objectName === "instructionField")
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findTypeField(item.children[i])
            if (found)
                return found
        }
        return null
    }

    // ---- the states' content ----

    component Title: BannerLabel {
        id: titleLabel
        objectName: "title"
        // Set where the title names the one file on the banner.
        property var copies: null
        size: 13
        weight: Font.DemiBold
        maximumLineCount: 1
        elide: Text.ElideMiddle
        FileCopyArea { anchors.fill: parent; copies: titleLabel.copies }
    }
    component Detail: BannerLabel {
        size: 11
        level: 0.55
    }
    // A part of a state's content that is often hidden: built when it is
    // shown and dropped when it hides, so a state change builds only what
    // the user sees.
    component OnDemand: Loader {
        visible: active
        width: parent ? parent.width : 0
    }
    // An arriving file, waiting for its pick or listening for the words:
    // answering a waiting banner keeps the file's name and builds only the
    // listening part.
    Component {
        id: arrival
        Column {
            readonly property bool listening: card.kind === "listening"
            spacing: listening ? 4 : 6
            ArrivalHeader { banner: card.banner; animated: listening; copies: card.copies }
            OnDemand {
                active: !parent.listening
                sourceComponent: Column {
                    spacing: 6
                    Detail { objectName: "prompt"; text: card.banner.prompt; textFormat: Text.PlainText; level: 0.55 }
                    PillRow { objectName: "arrivalPills"; banner: card.banner; pillModel: card.banner.arrivalPills }
                }
            }
            OnDemand { active: parent.listening && card.typing; sourceComponent: TypeInputRow { banner: card.banner } }
            OnDemand { active: parent.listening && !card.typing; sourceComponent: LiveTranscript { banner: card.banner } }
            OnDemand { active: parent.listening && !card.typing; sourceComponent: ListeningControls { banner: card.banner } }
            HoverHandler {
                enabled: !parent.listening
                onHoveredChanged: if (hovered) card.banner.pointerEnteredWaitingContent()
            }
        }
    }
    Component {
        id: groupAwaiting
        Column {
            spacing: 6
            Row {
                spacing: 6
                Title { text: card.banner.title; textFormat: Text.PlainText }
                ArrivalGroupTag {
                    anchors.verticalCenter: parent.verticalCenter
                    label: "GROUPED"
                }
            }
            Detail {
                objectName: "names"
                width: parent.width
                // The names cut in the middle where needed, so the list keeps
                // its "+ N more" within the two lines (the detail is read so
                // the text follows the state).
                text: card.banner.detail.length >= 0 ? card.banner.fittedNames(font, width, 2) : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
            }
            Detail { objectName: "prompt"; text: card.banner.prompt; textFormat: Text.PlainText }
            PillRow { objectName: "arrivalPills"; banner: card.banner; pillModel: card.banner.arrivalPills }
            HoverHandler { onHoveredChanged: if (hovered) card.banner.pointerEnteredWaitingContent() }
        }
    }
    Component {
        id: progressState
        Column {
            spacing: 2
            Title { text: card.banner.title; textFormat: Text.PlainText; copies: card.copies; width: Math.min(implicitWidth, parent.width) }
            ProgressLine { banner: card.banner; width: parent.width }
        }
    }
    Component {
        id: hotkeyProgress
        Column {
            spacing: 2
            BannerLabel {
                objectName: "query"
                text: card.banner.title
                textFormat: Text.PlainText
                size: 11; level: 0.4
                maximumLineCount: 1
                elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.width)
            }
            ProgressLine { banner: card.banner; width: parent.width }
        }
    }
    Component {
        id: doneState
        Column {
            spacing: 2
            OnDemand {
                active: card.banner.renamedFrom.length > 0
                sourceComponent: Item {
                    implicitHeight: renamed.implicitHeight
                    BannerLabel {
                        id: renamed
                        objectName: "renamedFrom"
                        text: NameDisplay.text(card.banner.renamedFrom) + " \u2192"
                        textFormat: Text.PlainText
                        size: 10; level: 0.35
                        font.strikeout: true
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                        width: Math.min(implicitWidth, parent.width)
                    }
                }
            }
            Item {
                width: parent.width
                height: nameRow.implicitHeight
                Row {
                    id: nameRow
                    spacing: 3
                    Title {
                        text: card.banner.title
                        textFormat: Text.PlainText
                        copies: card.copies
                        width: Math.min(implicitWidth, stack.width - (card.banner.nextShown ? 70 : 0) - 16)
                    }
                    Item {
                        objectName: "openButton"
                        visible: card.banner.openShown
                        width: 14; height: 16
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Open")
                        SymbolIcon { anchors.centerIn: parent; name: "arrow.up.forward"; size: 9; color: Qt.rgba(1, 1, 1, 0.35) }
                        MouseArea { anchors.fill: parent; onClicked: card.banner.trigger("open") }
                    }
                }
                Loader {
                    active: card.banner.nextShown
                    visible: active
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: Rectangle {
                        objectName: "nextButton"
                        implicitWidth: nextRow.implicitWidth + 16
                        implicitHeight: nextRow.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.1)
                        Row {
                            id: nextRow
                            anchors.centerIn: parent
                            spacing: 3
                            BannerLabel { text: "Next"; size: 11; weight: Font.DemiBold; level: 0.55 }
                            SymbolIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron.right"; size: 10; color: Qt.rgba(1, 1, 1, 0.55) }
                        }
                        ToolTip.visible: nextHover.hovered
                        ToolTip.text: qsTr("Skip to next file")
                        HoverHandler { id: nextHover }
                        MouseArea { anchors.fill: parent; onClicked: card.banner.trigger("serialNext") }
                    }
                }
            }
            BannerLabel {
                objectName: "destination"
                text: NameDisplay.text(card.banner.destination)
                textFormat: Text.PlainText
                size: 11
                color: Qt.rgba(Design.success.r, Design.success.g, Design.success.b, 0.7)
                maximumLineCount: 1
                elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.width)
            }
            OnDemand {
                active: card.banner.voiceQuote.length > 0
                sourceComponent: BannerLabel {
                    objectName: "voice"
                    text: card.banner.voiceQuote
                    textFormat: Text.PlainText
                    size: 11; level: 0.55
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
    Component {
        id: errorState
        Column {
            spacing: 2
            Title { text: card.banner.title; textFormat: Text.PlainText; copies: card.copies; width: Math.min(implicitWidth, parent.width) }
            BannerLabel {
                objectName: "message"
                text: card.banner.detail
                textFormat: Text.PlainText
                // What failed and why is read out as shown.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                size: 11
                color: Qt.rgba(Design.error.r, Design.error.g, Design.error.b, 0.8)
                // Whole: some errors say what to set up, and a cut line hides how.
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, parent.width)
            }
        }
    }
    Component {
        id: hotkeyListening
        Column {
            spacing: 6
            Title { text: card.banner.title; textFormat: Text.PlainText }
            PillRow {
                objectName: "arrivalPills"
                visible: card.banner.hotkeyWaitActive
                spacing: 8
                banner: card.banner
                pillModel: card.banner.arrivalPills
            }
            OnDemand { active: card.typing; sourceComponent: TypeInputRow { banner: card.banner } }
            OnDemand {
                active: !card.banner.hotkeyWaitActive && !card.typing
                sourceComponent: LiveTranscript { banner: card.banner }
            }
            OnDemand {
                active: !card.banner.hotkeyWaitActive && !card.typing
                sourceComponent: ListeningControls { banner: card.banner }
            }
        }
    }
    Component {
        id: hotkeyResponse
        HotkeyAnswer { banner: card.banner }
    }
    Component {
        id: batchPrompt
        Column {
            spacing: 4
            Title { text: card.banner.title; textFormat: Text.PlainText }
            Detail {
                objectName: "names"
                width: parent.width
                text: card.banner.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
    Component {
        id: batchListening
        Column {
            spacing: 4
            Title { text: card.banner.title; textFormat: Text.PlainText }
            Detail {
                objectName: "names"
                width: parent.width
                text: card.banner.detail
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            OnDemand { active: card.typing; sourceComponent: TypeInputRow { banner: card.banner } }
            OnDemand {
                active: !card.typing
                sourceComponent: Row {
                    spacing: 10
                    LiveWaveform {
                        anchors.verticalCenter: parent.verticalCenter
                        banner: card.banner
                        level: card.live ? card.live.audioLevel : 0
                        countdown: card.live ? card.live.finishCountdown : -1
                    }
                    Item { width: Math.max(0, parent.width - 39 - 20 - batchPills.implicitWidth); height: 1 }
                    PillRow {
                        id: batchPills
                        objectName: "listeningPills"
                        anchors.verticalCenter: parent.verticalCenter
                        banner: card.banner
                        pillModel: card.banner.listeningPills
                    }
                }
            }
        }
    }
    Component {
        id: batchDone
        Column {
            spacing: 4
            BannerLabel {
                objectName: "voice"
                text: card.banner.voiceQuote
                textFormat: Text.PlainText
                size: 13; level: 0.85
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                width: parent.width
            }
            BannerLabel {
                objectName: "count"
                text: card.banner.countLine
                textFormat: Text.PlainText
                size: 11
                color: Qt.rgba(Design.success.r, Design.success.g, Design.success.b, 0.7)
            }
        }
    }
    Component {
        id: dropRejected
        Row {
            spacing: 10
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "hand.raised.fill"; size: 14
                color: Qt.rgba(0xF9 / 255, 0x73 / 255, 0x16 / 255, 0.75)
            }
            BannerLabel {
                objectName: "reason"
                anchors.verticalCenter: parent.verticalCenter
                text: card.banner.title
                textFormat: Text.PlainText
                size: 13; level: 0.85
                wrapMode: Text.Wrap
                maximumLineCount: 2
                width: stack.width - 24
            }
        }
    }
}
