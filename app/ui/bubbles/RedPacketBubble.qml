pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui

// A red packet: bright until the user has seen how it ended, then faded with that status.
Rectangle {
    id: packet
    property bubbleContent content
    objectName: "redPacketBubble"
    implicitWidth: 236
    implicitHeight: top.height + 24 + 0.5 + 28
    radius: 10
    color: looks.seen ? "#F8CB9C" : "#F79C42"

    RedPacketState { id: looks; packetId: packet.content.packetId }

    Item {
        id: top
        x: 12
        y: 12
        width: packet.width - 24
        height: Math.max(40, texts.implicitHeight)
        RedEnvelope { width: 40; height: 40 }
        Column {
            id: texts
            x: 52
            width: top.width - x
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: packet.content.title
                font.pixelSize: 16
                font.weight: Font.Medium
                lineHeight: 1.3
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: "white"
            }
            Text {
                objectName: "packetStatus"
                visible: text.length > 0
                textFormat: Text.PlainText
                text: looks.status
                font.pixelSize: 12
                lineHeight: 1.5
                color: "white"
            }
        }
    }
    Rectangle {
        x: 12
        y: top.y + top.height + 12
        width: packet.width - 24
        height: 0.5
        color: Qt.rgba(1, 1, 1, 0.45)
    }
    Text {
        x: 12
        y: top.y + top.height + 12.5
        height: 28
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: packet.content.footer
        font.pixelSize: 11
        color: Qt.rgba(1, 1, 1, 0.85)
    }
}
