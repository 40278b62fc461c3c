pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Above the list of a business room: who answers here.
Rectangle {
    id: root
    property string text
    implicitHeight: label.implicitHeight + 16
    radius: 20
    color: "transparent"
    border.width: 0.5
    border.color: QelTheme.tokens.hairline
    Text {
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        text: "\u24d8"
        font.pixelSize: 14
        color: QelTheme.tokens.inkSecondary
    }
    Text {
        id: label
        x: 36
        width: parent.width - 50
        anchors.verticalCenter: parent.verticalCenter
        maximumLineCount: 2
        elide: Text.ElideRight
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.text
        font.pixelSize: 12
        color: QelTheme.tokens.inkSecondary
    }
}
