pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// A section of the management pages: an icon disc (36) and the title, the optional note in the
// secondary ink, then its rows 8 apart (a Repeater may make them); a card unless flat, 16
// below either way.
Item {
    id: root
    property string title
    property string icon
    property string note
    property bool flat: false
    default property alias rows: body.data
    implicitHeight: (root.flat ? inner.implicitHeight : inner.implicitHeight + 24) + 16

    QelCard {
        visible: !root.flat
        width: parent.width
        height: parent.height - 16
    }
    Column {
        id: inner
        x: root.flat ? 0 : 12
        y: root.flat ? 0 : 12
        width: root.width - (root.flat ? 0 : 24)
        spacing: 10
        Row {
            spacing: 10
            IconDisc {
                anchors.verticalCenter: parent.verticalCenter
                icon: root.icon
                size: 36
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
        }
        Text {
            visible: root.note.length > 0
            width: parent.width
            text: root.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            color: Design.tones.inkSecondary
        }
        Column {
            id: body
            width: parent.width
            spacing: 8
        }
    }
}
