import QtQuick

// The attached files of a sent message, wrapping onto as many lines as they
// need: each chip keeps its own width, lines start at the leading edge.
Flow {
    id: strip
    objectName: "chipStrip"
    property var paths: []
    property var message: null
    spacing: 6
    // The width of all chips on one line: what a bubble that hugs its content needs.
    readonly property real naturalWidth: {
        let total = 0
        for (let i = 0; i < chips.count; ++i) {
            const chip = chips.itemAt(i)
            if (chip)
                total += chip.implicitWidth + (i > 0 ? spacing : 0)
        }
        return total
    }
    Repeater {
        id: chips
        model: strip.paths
        delegate: AttachedFileChip {
            required property string modelData
            path: modelData
            tooltip: strip.message ? strip.message.tooltipPath(modelData) : modelData
            icon: strip.message ? strip.message.fileIcon(modelData) : ""
            message: strip.message
            onRevealRequested: if (strip.message) strip.message.revealAttachment(modelData)
        }
    }
}
