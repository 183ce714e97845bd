import QtQuick

// A part of a screen made by its file's address while `shown`, with
// `initial` as its starting properties. A part named in the screen's own
// file would have its types (and all the types those use) built with the
// screen, seen or not; by its address they are built the first time it
// shows. Unless `kept`, it is dropped again when it hides.
Loader {
    id: part
    required property url address
    property var initial: ({})
    property bool shown: false
    property bool kept: false

    onShownChanged: follow()
    Component.onCompleted: follow()

    function follow() {
        if (shown && !item)
            setSource(address, initial)
        else if (!shown && item && !kept)
            source = ""
    }
}
