import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quimo.Design

// "Sort these files?": the files a file manager handed over, what will happen
// to them, the problem with the request if there is one, Cancel and Sort
// files; "Ask about these files?" for files sent to be asked about, shown
// only when they were refused, each refused file saying why. Passive: it
// shows what it is given and only emits its two signals.
GlassSurface {
    id: view

    // One {name, path, refusal} per handed-over file, in the order received;
    // the refusal says why that file was refused ("" when it was not).
    property var entries: []
    property int refusedCount: 0
    property string countText
    property string error
    property bool hasError: false
    property bool asking: false

    signal cancel()
    signal confirm()

    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.85)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.85 : 0.55)

    depth: Design.Overlay
    implicitWidth: 480
    implicitHeight: stack.implicitHeight + 48

    ColumnLayout {
        id: stack
        x: 24
        y: 24
        width: view.width - 48
        spacing: 16

        Text {
            objectName: "title"
            textFormat: Text.PlainText
            text: view.asking ? qsTr("Ask about these files?") : qsTr("Sort these files?")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font: Design.heading
            color: view.primaryText
        }
        Text {
            objectName: "explanation"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            // Files to be asked about come here only refused: none was attached.
            // A sort takes all the files or none: one refused holds back the rest.
            text: !view.asking ? (view.refusedCount > 0
                      ? qsTr("Review the files requested from your file manager. Quimo sorts none of them while any is marked below: change or leave out the marked files in your file manager, then try again.")
                      : qsTr("Review the files requested from your file manager. Quimo will move files outside your inbox into it, then follow your arrival settings."))
                  : view.refusedCount > 0 ? qsTr("Review the files sent from your file manager. Quimo attached none of them to a chat: it can\u2019t use the files marked below.")
                  : qsTr("Review the files sent from your file manager. Quimo attached none of them to a chat.")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Design.body
            color: view.secondaryText
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            objectName: "count"
            text: view.countText
            font: Design.small
            color: view.primaryText
        }
        // At most a hundred entries: all are made, and the list scrolls
        // inside its 220 points while everything around it stays put.
        Flickable {
            id: list
            objectName: "fileList"
            readonly property int count: entryRepeater.count
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(entryColumn.implicitHeight, 220)
            contentWidth: width
            contentHeight: entryColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            Column {
                id: entryColumn
                objectName: "entries"
                width: list.width
                spacing: 12
                Repeater {
                    id: entryRepeater
                    model: view.entries
                    delegate: Column {
                        required property var modelData
                        width: entryColumn.width
                        spacing: 4
                        NameText {
                            width: parent.width
                            name: modelData.name
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font: Design.body
                            color: view.primaryText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                        TextEdit {
                            objectName: "entryPath"
                            width: parent.width
                            text: NameDisplay.text(modelData.path)
                            textFormat: TextEdit.PlainText
                            font: Design.small
                            color: view.secondaryText
                            wrapMode: TextEdit.WrapAnywhere
                            readOnly: true
                            selectByMouse: true
                        }
                        // Composed with the name already through the name display.
                        Text {
                            objectName: "entryRefusal"
                            width: parent.width
                            visible: text !== ""
                            text: modelData.refusal || ""
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font: Design.small
                            color: Design.warning
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "error"
            Layout.fillWidth: true
            visible: view.hasError
            text: view.error
            // Read out as it appears: the answer to what was just sent.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            font: Design.small
            color: Design.warning
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            GlassButton {
                objectName: "cancelButton"
                label: qsTr("Cancel")
                style: GlassButton.Style.Secondary
                onClicked: view.cancel()
            }
            Item { Layout.fillWidth: true }
            GlassButton {
                objectName: "sortButton"
                label: view.asking ? qsTr("Ask Quimo") : qsTr("Sort files")
                style: GlassButton.Style.Primary
                disabled: view.hasError
                onClicked: view.confirm()
            }
        }
    }
}
