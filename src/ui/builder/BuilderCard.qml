import QtQuick
import Quimo.Design

// The wizard's glass card: a faint white fill with a hairline, corners of 16.
Rectangle {
    radius: 16
    color: Qt.rgba(1, 1, 1, Design.increasedContrast ? 0.14 : 0.04)
    border.width: 0.5
    border.color: Qt.rgba(1, 1, 1, 0.08)
}
