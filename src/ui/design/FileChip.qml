import QtQuick
import Quimo.Design

// A file's type as a small symbol in the type's colour, the same for the
// same kind of file everywhere; no background of its own.
Item {
    id: chip
    property string fileExtension
    property real size: 16

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: FileChipTable.label(fileExtension)
    SymbolIcon {
        objectName: "fileChipSymbol"
        anchors.centerIn: parent
        name: FileChipTable.symbol(chip.fileExtension)
        color: FileChipTable.color(chip.fileExtension)
        size: chip.size * 0.5
    }
}
