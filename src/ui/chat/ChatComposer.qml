import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Banner
import Quimo.Chat
import Quimo.Design

// The composer: attach warning, attached files, the bar with its text field
// and buttons, and the note at the length limit.
Column {
    id: root
    required property ChatScreenModel screen
    // In the empty state the Modes menu would open below; kept for the flows.
    property bool menuBelow: false
    readonly property color accent: "#8B5CF6"
    spacing: 4

    function takeFocus() {
        if (root.visible && field.enabled)
            field.forceActiveFocus()
    }

    Connections {
        target: root.screen
        function onFocusComposer() { root.takeFocus() }
    }

    // The files to attach to the next message.
    FilePicker {
        id: filePicker
        title: "Select files to attach to this message"
        acceptLabel: "Attach"
        mode: FilePicker.Files
        onChosen: urls => root.screen.attachFiles(urls)
    }

    // The open flow's panel, made only while a flow is open.
    PartLoader {
        objectName: "flowPanelLoader"
        width: parent.width
        shown: root.screen.activeFlow !== ""
        visible: shown
        address: "qrc:/Quimo/Chat/ChatFlowPanel.qml"
        initial: ({ objectName: "chatFlowPanel", screen: root.screen })
    }

    // The project the last turn created, one click from the Projects tab.
    Loader {
        active: (root.screen.viewInProjectsTarget.name ?? "") !== ""
        visible: active
        sourceComponent: AbstractButton {
            // Where the keyboard is, and Return presses it as Space does.
            FocusRing {}
            Keys.onReturnPressed: event => { event.accepted = true; clicked() }
            id: projectChip
            objectName: "viewInProjectsChip"
            readonly property string projectName: root.screen.viewInProjectsTarget.name ?? ""
            height: 30
            implicitWidth: chipLabel.implicitWidth + 24
            Accessible.name: "View " + projectName + " in Projects"
            onClicked: root.screen.openCreatedProject()
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(0.545, 0.361, 0.965, 0.10)
                border.width: 0.8
                border.color: Qt.rgba(0.545, 0.361, 0.965, 0.45)
            }
            contentItem: Row {
                id: chipLabel
                spacing: 4
                leftPadding: 12
                SymbolIcon { name: "folder"; size: 11; color: Qt.rgba(0.545, 0.361, 0.965, 0.85); anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "View \u201C" + NameDisplay.text(projectChip.projectName) + "\u201D in Projects"
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font: Design.small
                }
                SymbolIcon { name: "arrow.right"; size: 9; color: Qt.rgba(1, 1, 1, 0.35); anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    Rectangle {
        id: bar
        objectName: "composerBar"
        width: parent.width
        height: barColumn.implicitHeight + 16
        radius: 22
        color: Qt.rgba(1, 1, 1, 0.06)
        border.color: Qt.rgba(1, 1, 1, 0.10)
        border.width: 0.5
        // The whole bar stands for the field: a press off its buttons keeps
        // (or gives) the field the focus rather than ending the editing.
        property bool textInputArea: field.enabled

        // A press on the bar off the text's lines places the caret where a
        // press on the nearest shown line at that x would.
        MouseArea {
            anchors.fill: parent
            enabled: field.enabled
            onPressed: mouse => {
                const p = mapToItem(field, mouse.x, mouse.y)
                const top = field.mapFromItem(scroller, 0, 0).y
                const bottom = field.mapFromItem(scroller, 0, scroller.height).y
                const x = Math.max(0, Math.min(p.x, field.width - 1))
                const y = Math.max(Math.max(top, 0), Math.min(p.y, Math.min(bottom, field.height) - 1))
                field.forceActiveFocus(Qt.MouseFocusReason)
                field.cursorPosition = field.positionAt(x, y)
            }
        }

        Column {
            id: barColumn
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 8

            FilePickerNote {
                width: parent.width
                leftPadding: 8
                rightPadding: 8
                picker: filePicker
            }

            Text {
                textFormat: Text.PlainText
                objectName: "attachWarning"
                visible: root.screen.attachWarning !== ""
                // Read out as it appears: the answer to an attach or a send.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                width: parent.width
                leftPadding: 8
                rightPadding: 8
                text: root.screen.attachWarning
                wrapMode: Text.Wrap
                maximumLineCount: 2
                color: Qt.rgba(0.976, 0.451, 0.086, 0.9)
                font.family: Design.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }

            Loader {
                width: parent.width
                active: root.screen.attachedFiles.length > 0
                visible: active
                sourceComponent: ListView {
                    objectName: "attachedFilesStrip"
                    width: parent.width
                    height: 28
                    orientation: ListView.Horizontal
                    spacing: 6
                    clip: true
                    model: root.screen.attachedFiles
                    delegate: Rectangle {
                        required property string modelData
                        height: 26
                        width: chipRow.implicitWidth + 16
                        radius: 13
                        color: Qt.rgba(1, 1, 1, 0.08)
                        border.color: Qt.rgba(1, 1, 1, 0.12)
                        border.width: 0.5
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolIcon { name: "doc"; size: 11; color: Qt.rgba(1, 1, 1, 0.55); anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                objectName: "attachedName"
                                // A file's name from the disk, shown as every outside name is.
                                text: NameDisplay.text(modelData.substring(modelData.lastIndexOf("/") + 1))
                                elide: Text.ElideMiddle
                                width: Math.min(implicitWidth, 180)
                                color: Qt.rgba(1, 1, 1, 0.85)
                                font: Design.small
                            }
                            AbstractButton {
                                // Where the keyboard is, and Return presses it as Space does.
                                FocusRing {}
                                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14; height: 14
                                Accessible.name: "Remove " + modelData
                                onClicked: root.screen.removeAttachment(modelData)
                                contentItem: SymbolIcon { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.55) }
                            }
                        }
                    }
                }
            }

            RowLayout {
                width: parent.width
                spacing: 8

                ChatRoundButton {
                    objectName: "attachButton"
                    Layout.alignment: Qt.AlignBottom
                    glyph: "+"
                    glyphOpacity: root.screen.isDictating ? 0.2 : 0.4
                    enabled: !root.screen.isDictating
                    Accessible.name: "Attach files"
                    ToolTip.text: "Attach files"
                    ToolTip.visible: hovered
                    onClicked: filePicker.open()
                }

                ChatRoundButton {
                    id: modesButton
                    objectName: "modesButton"
                    Layout.alignment: Qt.AlignBottom
                    symbol: "slider.horizontal.3"
                    glyphOpacity: root.screen.isDictating ? 0.2 : root.screen.activeFlow !== "" ? 0.75 : 0.4
                    enabled: root.screen.modesEnabled
                    Accessible.name: "Modes"
                    ToolTip.text: "Modes"
                    ToolTip.visible: hovered
                    onClicked: modesMenu.opened ? modesMenu.close() : modesMenu.open()

                    // Below the button in the centred empty state, above it
                    // over a conversation.
                    Popup {
                        id: modesMenu
                        objectName: "modesMenu"
                        // It takes the keyboard as it opens, on the flow
                        // chosen (else the first): Up and Down go from flow to
                        // flow, as Tab does, Return or Space enters one, and
                        // Escape closes; closed, the keyboard is back on Modes
                        // unless it went elsewhere meanwhile.
                        focus: true
                        function flowItems() {
                            const column = contentItem.item
                            return column ? Array.from(column.children).filter(child => child.flowName !== undefined) : []
                        }
                        function step(by) {
                            const items = flowItems()
                            const at = items.findIndex(item => item.activeFocus)
                            const to = at < 0 ? 0 : Math.max(0, Math.min(items.length - 1, at + by))
                            if (items.length > 0)
                                items[to].forceActiveFocus(Qt.TabFocusReason)
                        }
                        onOpened: {
                            const items = flowItems()
                            const current = items.find(item => item.current)
                            if (current || items.length > 0)
                                (current || items[0]).forceActiveFocus(Qt.TabFocusReason)
                        }
                        onClosed: Qt.callLater(() => {
                            const now = modesButton.Window.activeFocusItem
                            if (!now || now === modesButton.Window.contentItem || String(now).indexOf("Overlay") >= 0)
                                modesButton.forceActiveFocus(Qt.PopupFocusReason)
                        })
                        y: root.menuBelow && root.screen.activeFlow === "" ? modesButton.height + 6
                                                                          : -implicitHeight - 6
                        // Kept inside the window: a short window moves the menu
                        // rather than cutting off its last rows.
                        margins: 8
                        padding: 6
                        background: Rectangle {
                            radius: 12
                            color: Qt.rgba(Design.sheetBackground.r, Design.sheetBackground.g, Design.sheetBackground.b, 0.97)
                            border.width: 0.5
                            border.color: Qt.rgba(1, 1, 1, 0.12)
                        }
                        // The rows are made when the menu first opens, then kept.
                        contentItem: Loader {
                            property bool made: false
                            active: modesMenu.visible || made
                            onLoaded: made = true
                            sourceComponent: Column {
                                spacing: 4
                                padding: 10
                                Keys.onUpPressed: modesMenu.step(-1)
                                Keys.onDownPressed: modesMenu.step(1)
                                SectionLabel { label: "Modes" }
                                Repeater {
                                    model: root.screen.offeredFlows
                                    delegate: AbstractButton {
                                        // Where the keyboard is, and Return presses it as Space does.
                                        FocusRing {}
                                        Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                                        id: flowItem
                                        required property var modelData
                                        readonly property string flowName: modelData.flow
                                        readonly property bool current: root.screen.activeFlow === modelData.flow
                                        objectName: "flowItem_" + modelData.flow
                                        width: 280
                                        implicitHeight: flowItemRow.implicitHeight + 12
                                        hoverEnabled: true
                                        Accessible.name: modelData.title
                                        onClicked: {
                                            modesMenu.close()
                                            root.screen.enterFlow(modelData.flow)
                                        }
                                        background: Rectangle {
                                            radius: 8
                                            color: flowItem.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                                        }
                                        contentItem: Item {
                                            implicitHeight: flowItemRow.implicitHeight
                                            Row {
                                                id: flowItemRow
                                                x: 4
                                                y: 6
                                                spacing: 8
                                                Item {
                                                    width: 18
                                                    height: 16
                                                    SymbolIcon {
                                                        anchors.centerIn: parent
                                                        name: flowItem.modelData.icon
                                                        size: 12
                                                        color: Qt.rgba(0.753, 0.518, 0.988, 0.8)
                                                    }
                                                }
                                                Column {
                                                    spacing: 1
                                                    Text {
                                                        textFormat: Text.PlainText
                                                        text: flowItem.modelData.title
                                                        color: Qt.rgba(1, 1, 1, 0.85)
                                                        font: Design.body
                                                    }
                                                    Text {
                                                        textFormat: Text.PlainText
                                                        width: 240
                                                        wrapMode: Text.Wrap
                                                        text: flowItem.modelData.subtitle
                                                        color: Qt.rgba(1, 1, 1, 0.35)
                                                        font: Design.small
                                                    }
                                                }
                                            }
                                            SymbolIcon {
                                                visible: flowItem.current
                                                anchors.right: parent.right
                                                anchors.rightMargin: 4
                                                y: 8
                                                name: "checkmark"
                                                size: 10
                                                color: Qt.rgba(1, 1, 1, 0.5)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.alignment: Qt.AlignVCenter
                    width: 1
                    height: 20
                    color: Qt.rgba(1, 1, 1, 0.10)
                }

                // The open flow, with its way out.
                Loader {
                    Layout.alignment: Qt.AlignVCenter
                    active: root.screen.activeFlow !== ""
                    visible: active
                    sourceComponent: Rectangle {
                        objectName: "flowChip"
                        implicitWidth: flowRow.implicitWidth + 20
                        implicitHeight: 28
                        radius: height / 2
                        color: Qt.rgba(0.545, 0.361, 0.965, 0.10)
                        border.width: 0.8
                        border.color: Qt.rgba(0.545, 0.361, 0.965, 0.45)
                        Row {
                            id: flowRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: root.screen.activeFlowIcon
                                size: 11
                                color: Qt.rgba(0.753, 0.518, 0.988, 0.85)
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.screen.activeFlowTitle
                                color: Qt.rgba(1, 1, 1, 0.85)
                                font: Design.small
                            }
                            AbstractButton {
                                // Where the keyboard is, and Return presses it as Space does.
                                FocusRing {}
                                Keys.onReturnPressed: event => { event.accepted = true; clicked() }
                                objectName: "exitFlow"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16; height: 16
                                Accessible.name: "Exit " + root.screen.activeFlowTitle
                                onClicked: root.screen.exitFlow()
                                contentItem: SymbolIcon { name: "xmark"; size: 9; color: Qt.rgba(1, 1, 1, 0.55) }
                            }
                        }
                    }
                }

                Item {
                    id: fieldArea
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    implicitHeight: Math.max(32, scroller.height + 16)

                    // While dictating the live level stands where the text
                    // was, with the countdown before the capture ends by itself.
                    Loader {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        active: root.screen.isDictating
                        visible: active
                        sourceComponent: LiveWaveform {
                            objectName: "dictationLevel"
                            level: root.screen.dictationLevel
                            countdown: root.screen.dictationCountdown
                        }
                    }

                    // One to eight lines; longer text scrolls inside, and
                    // the lines shown follow the caret.
                    Flickable {
                        id: scroller
                        objectName: "composerScroller"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        height: Math.min(field.implicitHeight, 8 * Math.ceil(field.font.pixelSize * 1.3))
                        opacity: root.screen.isDictating ? 0 : 1
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        flickableDirection: Flickable.VerticalFlick
                        function follow(caret) {
                            if (caret.y < contentY)
                                contentY = caret.y
                            else if (caret.y + caret.height > contentY + height)
                                contentY = caret.y + caret.height - height
                        }

                        TextArea.flickable: FormTextArea {
                            id: field
                            objectName: "composerField"
                            onCursorRectangleChanged: scroller.follow(cursorRectangle)
                            enabled: !root.screen.isLoading && !root.screen.isDictating
                            // What is typed goes to the screen, which keeps it
                            // within the limit: a key past it is dropped and the
                            // text and the cursor stay where they were. (A binding
                            // to the screen's text would put the cursor at the
                            // start each time the text is kept.) The field shows
                            // the kept text once its own change is over: it is not
                            // given new text while it reports a change.
                            property bool typing: false
                            // The check mark took the focus while the field was
                            // off; the result is edited or sent like typed text.
                            property bool focusAfterDictation: false
                            onEnabledChanged: {
                                if (!enabled || !focusAfterDictation)
                                    return
                                focusAfterDictation = false
                                forceActiveFocus(Qt.OtherFocusReason)
                                cursorPosition = length
                            }
                            property int keptCursor: -1
                            function showKept() {
                                if (text !== root.screen.messageText)
                                    text = root.screen.messageText
                                if (keptCursor >= 0)
                                    cursorPosition = Math.min(keptCursor, length)
                                keptCursor = -1
                            }
                            Component.onCompleted: text = root.screen.messageText
                            onTextChanged: {
                                if (text === root.screen.messageText)
                                    return
                                typing = true
                                const at = root.screen.typeText(text, cursorPosition)
                                typing = false
                                if (at >= 0) {
                                    keptCursor = at
                                    Qt.callLater(showKept)
                                }
                            }
                            // Text the screen puts in (a send, dictation, a
                            // hand-off) replaces the field's, the cursor at its end.
                            Connections {
                                target: root.screen
                                function onStateChanged() {
                                    if (!field.typing && field.text !== root.screen.messageText) {
                                        field.text = root.screen.messageText
                                        field.cursorPosition = field.length
                                    }
                                }
                            }
                            placeholderText: root.screen.placeholderText
                            placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
                            color: Qt.rgba(1, 1, 1, 0.85)
                            font: Design.body
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            // The room above and below the lines is the bar's,
                            // whose presses place the caret on the nearest line.
                            topPadding: 0
                            bottomPadding: 0
                            leftPadding: 4
                            rightPadding: 4
                            background: null
                            // Return sends; Shift-Return breaks the line.
                            function handleReturn(event) {
                                if (event.modifiers & Qt.ShiftModifier) {
                                    event.accepted = false
                                    return
                                }
                                event.accepted = true
                                if (root.screen.canSend)
                                    root.screen.sendMessage()
                            }
                            // Escape closes an open flow and keeps the text.
                            Keys.onEscapePressed: event => {
                                event.accepted = root.screen.activeFlow !== ""
                                if (event.accepted)
                                    root.screen.exitFlow()
                            }
                            Keys.onReturnPressed: event => handleReturn(event)
                            Keys.onEnterPressed: event => handleReturn(event)
                            // A single press within a drag distance of the
                            // text's first corner (the first letter's left
                            // edge) is taken by the text control for a third
                            // click and selects the whole line: that corner
                            // places the caret itself.
                            MouseArea {
                                width: field.leftPadding + Qt.styleHints.startDragDistance
                                height: field.topPadding + Qt.styleHints.startDragDistance
                                cursorShape: Qt.IBeamCursor
                                onPressed: mouse => {
                                    field.forceActiveFocus(Qt.MouseFocusReason)
                                    const at = field.positionAt(mouse.x, mouse.y)
                                    if (mouse.modifiers & Qt.ShiftModifier)
                                        field.moveCursorSelection(at)
                                    else
                                        field.cursorPosition = at
                                }
                                onDoubleClicked: field.selectWord()
                            }
                        }
                    }
                }

                ChatRoundButton {
                    objectName: "dictationButton"
                    Layout.alignment: Qt.AlignBottom
                    visible: root.screen.dictationAvailable
                    symbol: root.screen.isDictating ? "xmark" : "mic.fill"
                    glyphOpacity: root.screen.isDictating ? 0.75 : 0.4
                    Accessible.name: root.screen.isDictating ? "Cancel dictation" : "Voice input"
                    onClicked: root.screen.isDictating ? root.screen.cancelDictation() : root.screen.startDictation()
                }

                ChatRoundButton {
                    objectName: "stopButton"
                    visible: root.screen.canStop
                    Layout.alignment: Qt.AlignBottom
                    glyph: "■"
                    filled: true
                    plate: true
                    fillColor: root.accent
                    glyphOpacity: 0.95
                    Accessible.name: "Stop"
                    onClicked: root.screen.stopTurn()
                }

                ChatRoundButton {
                    objectName: "sendButton"
                    Layout.alignment: Qt.AlignBottom
                    glyph: root.screen.isDictating ? "✓" : "↑"
                    filled: root.screen.sendActive
                    plate: true
                    fillColor: root.accent
                    glyphOpacity: root.screen.sendActive ? 0.95 : 0.25
                    enabled: root.screen.sendActive
                    Accessible.name: root.screen.isDictating ? "Confirm dictation" : "Send"
                    onClicked: {
                        if (!root.screen.isDictating) {
                            root.screen.sendMessage()
                            return
                        }
                        field.focusAfterDictation = true
                        root.screen.confirmDictation()
                    }
                }
            }
        }
    }

    Text {
        objectName: "limitNote"
        visible: root.screen.atTextLimit
        leftPadding: 14
        text: "1000 character limit"
        color: Qt.rgba(0.973, 0.443, 0.443, 0.85)
        font.family: Design.fontFamily
        font.pixelSize: 10
        font.weight: Font.Medium
    }
}
