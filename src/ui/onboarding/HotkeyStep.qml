import QtQuick
import QtQuick.Layouts
import Quimo.Banner
import Quimo.Design
import Quimo.Onboarding

// The shortcut lesson: a scene from daily life, the question asked with the
// shortcut and the answer on the real banner; pressing the shortcut here moves
// to the next scene. The shortcut can be changed with the settings' recorder.
OnboardingStep {
    id: step
    required property var flow
    objectName: "hotkeyStep"
    title: demo.title
    body: ""
    dotsCurrent: flow.progressPosition("hotkey")
    dotsTotal: flow.progressTotal
    stepLabel: true
    forwardLabel: flow.checkingPermissions ? "Checking…" : "Continue \u2192"
    forwardEnabled: !flow.checkingPermissions
    onForward: {
        integration.refresh()
        flow.otherChecksPass = integration.allInstalled
        flow.advance("hotkey")
    }
    onBackward: flow.back("hotkey")
    FileManagerIntegration { id: integration }

    readonly property var recorder: flow.hotkey
    HotkeyDemo {
        id: demo
        objectName: "hotkeyDemo"
        settings: step.flow.settings
        recorder: step.recorder
        hotkeyManager: step.flow.hotkeyManager
        frontmost: step.Window.active
        contentAccessEnabled: step.flow.fileContentAccessEnabled === true
        recording: step.recorder !== null && step.recorder.recording
        reduceMotion: Design.reduceMotion
    }
    Component.onCompleted: { demo.start(); keyCatcher.forceActiveFocus() }
    Component.onDestruction: { demo.stop(); if (recorder) recorder.stopRecording() }
    Connections {
        target: step.Window.window
        function onActiveChanged() {
            if (step.Window.window && !step.Window.window.active) {
                demo.focusLost()
                if (step.recorder)
                    step.recorder.stopRecording()
            }
        }
    }

    // Takes the keys while nothing else has them: the live shortcut.
    Item {
        id: keyCatcher
        objectName: "keyCatcher"
        focus: true
        Keys.onPressed: event => event.accepted = demo.keyPressed(event.key, event.modifiers, event.nativeScanCode, event.isAutoRepeat)
        Keys.onReleased: event => demo.keyReleased(event.key, event.nativeScanCode)
    }

    ColumnLayout {
        width: parent.width
        spacing: 14
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 230
            spacing: 56
            ColumnLayout {
                Layout.preferredWidth: 310
                Layout.alignment: Qt.AlignTop
                spacing: 16
                Text {
                    textFormat: Text.PlainText
                    objectName: "situation"
                    Layout.fillWidth: true
                    text: demo.situation
                    font: Design.onboardingBody
                    color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
                    wrapMode: Text.WordWrap
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "question"
                    Layout.fillWidth: true
                    text: "\u201C" + demo.question + "\u201D"
                    font: Design.title
                    color: Qt.rgba(1, 1, 1, 0.85)
                    wrapMode: Text.WordWrap
                }
            }
            Item {
                id: answerSlot
                objectName: "answerNotification"
                Layout.preferredWidth: 440
                Layout.preferredHeight: answerCard.implicitHeight
                Layout.alignment: Qt.AlignTop
                opacity: demo.answered ? 1 : 0
                Accessible.role: Accessible.StaticText
                Accessible.name: demo.accessibleLabel
                Accessible.ignored: !demo.answered
                transform: Translate { y: demo.answered || Design.reduceMotion ? 0 : 8 }
                Behavior on opacity { enabled: demo.answered && !Design.reduceMotion; NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: Qt.rgba(Design.sheetBackground.r, Design.sheetBackground.g, Design.sheetBackground.b, 0.94)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.10)
                }
                BannerCard {
                    id: answerCard
                    banner: demo.banner
                    cardWidth: 440
                    enabled: false
                    Accessible.ignored: true
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            ExampleArrow { symbol: "chevron.left"; label: "Previous example"; enabled: !demo.recording; onActivated: demo.step(-1) }
            Text {
                textFormat: Text.PlainText
                objectName: "counter"
                Layout.minimumWidth: 100
                horizontalAlignment: Text.AlignHCenter
                text: demo.counterText
                font: Design.caption
                color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)
            }
            ExampleArrow { symbol: "chevron.right"; label: "Next example"; enabled: !demo.recording; onActivated: demo.step(1) }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Text { text: "Press"; font: Design.onboardingBody; color: Qt.rgba(1, 1, 1, 0.85) }
            Row {
                spacing: 4
                Repeater {
                    model: demo.keyCaps
                    KeyCap {
                        required property string modelData
                        required property int index
                        text: modelData
                        lit: demo.completionGlow || (demo.liveKeyLit && index === demo.keyCaps.length - 1)
                    }
                }
            }
            Text { text: "from any app."; font: Design.onboardingBody; color: Qt.rgba(1, 1, 1, 0.85) }
            Loader {
                active: step.recorder !== null
                visible: active
                sourceComponent: ShortcutChip {
                    recorder: step.recorder
                    fontSize: 13
                    idleText: "Change shortcut"
                    onRecordingChanged: if (!recording) keyCatcher.forceActiveFocus()
                }
            }
            TextLink {
                objectName: "cancelRecording"
                visible: step.recorder !== null && step.recorder.recording
                text: "Cancel"
                accessibleName: "Cancel"
                onActivated: step.recorder.stopRecording()
            }
            TextLink {
                objectName: "resetShortcut"
                visible: step.recorder !== null && step.recorder.custom && !step.recorder.recording
                text: "Reset"
                accessibleName: "Reset shortcut to Super Backslash"
                onActivated: step.recorder.resetToDefault()
            }
        }
        Loader {
            Layout.fillWidth: true
            active: step.recorder !== null
            visible: active
            sourceComponent: ShortcutNotes { recorder: step.recorder; textAlignment: Text.AlignHCenter }
        }
    }
}
