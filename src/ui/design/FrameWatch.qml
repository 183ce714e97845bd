import QtQuick

// Whether the window has shown a frame since the watch was made or last
// `reset()`: what a view holds back until its first frame is out. Without a
// window (the view shown nowhere) there is no frame to wait for, and
// `passed` is true at once.
QtObject {
    id: watch
    property QtObject target: null
    property bool drawn: false
    readonly property bool passed: drawn || target === null
    function reset() { drawn = false }
    readonly property Connections frames: Connections {
        target: watch.target
        enabled: !watch.drawn
        function onFrameSwapped() { watch.drawn = true }
    }
}
