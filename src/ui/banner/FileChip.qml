import QtQuick
import Quimo.Design

// A file's type as a small square: its extension's first letters in the
// type's colour, the same for the same kind of file everywhere.
Rectangle {
    id: chip
    property string fileExtension
    property real size: 16
    readonly property string normalised: fileExtension.replace(/^\.+|\.+$/g, "").toLowerCase()
    readonly property color tint: ({
        pdf: "#FF453A", png: "#64D2FF", jpg: "#64D2FF", jpeg: "#64D2FF", heic: "#64D2FF", gif: "#64D2FF",
        doc: "#0A84FF", docx: "#0A84FF", pages: "#0A84FF", txt: "#98989D", md: "#98989D",
        xls: "#30D158", xlsx: "#30D158", csv: "#30D158", numbers: "#30D158",
        ppt: "#FF9F0A", pptx: "#FF9F0A", key: "#FF9F0A", zip: "#BF5AF2", dmg: "#BF5AF2",
        mp3: "#FF375F", wav: "#FF375F", mp4: "#5E5CE6", mov: "#5E5CE6"
    })[normalised] || Qt.rgba(1, 1, 1, 0.4)

    width: size
    height: size
    radius: size / 4
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
    Text {
        anchors.centerIn: parent
        text: chip.normalised.length > 0 ? chip.normalised.substring(0, 3).toUpperCase() : "?"
        textFormat: Text.PlainText
        color: chip.tint
        font.family: Design.fontFamily
        font.pixelSize: Math.max(6, chip.size * 0.34)
        font.weight: Font.Bold
    }
}
