pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A small rounded chip: the colour at 12 % behind a semi-bold label in the colour.
Item {
    id: root
    property string label
    property color color: QelTheme.scheme.primary
    implicitWidth: text.implicitWidth + 14
    implicitHeight: text.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.alpha(root.color, 0.12)
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.labelSmall.size
        font.weight: Font.DemiBold
        color: root.color
    }
}
