import QtQuick
import QtQuick.Controls
import Quimo.Design

// Says on screen that a page, a folder or a file could not be opened (the
// help or any other), what to do, and where it is to open by hand; it stays
// until closed. The main window places it over its content.
Rectangle {
    id: notice
    objectName: "helpOpenNotice"
    readonly property string problem: QuimoHelp.openProblem

    visible: problem.length > 0
    width: Math.min(480, (parent ? parent.width : 480) - 48)
    implicitHeight: content.implicitHeight + 28
    height: implicitHeight
    radius: 12
    color: "#2a2a2e"
    border.color: Qt.rgba(Design.error.r, Design.error.g, Design.error.b, 0.5)
    border.width: 1

    Accessible.role: Accessible.AlertMessage
    Accessible.name: problem

    onProblemChanged: shownLog.onNextFrame(problem.length > 0 ? "could not open" : "notice closed")

    // The notice takes the keyboard while it shows, so that Return, Space or
    // Escape closes it, and gives it back to where it was once closed.
    property Item keyboardBefore: null
    onVisibleChanged: {
        if (visible) {
            keyboardBefore = Window.activeFocusItem
            closeButton.forceActiveFocus(Qt.OtherFocusReason)
        } else if (keyboardBefore) {
            keyboardBefore.forceActiveFocus(Qt.OtherFocusReason)
            keyboardBefore = null
        }
    }
    Keys.onEscapePressed: QuimoHelp.dismissOpenProblem()
    ScreenLog {
        id: shownLog
        component: "Desktop"
    }

    Row {
        id: content
        x: 14
        y: 14
        width: notice.width - 28
        spacing: 10
        SymbolIcon {
            name: "exclamationmark.circle.fill"
            size: 16
            color: Design.error
        }
        Column {
            width: content.width - 26 - content.spacing
            spacing: 10
            Text {
                objectName: "helpOpenProblem"
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: notice.problem
                font: Design.body
                color: Qt.rgba(1, 1, 1, 0.85)
            }
            GlassButton {
                id: closeButton
                objectName: "helpOpenNoticeClose"
                label: "Close"
                style: GlassButton.Style.Secondary
                onClicked: QuimoHelp.dismissOpenProblem()
            }
        }
    }
}
