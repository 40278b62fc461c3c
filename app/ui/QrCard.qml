pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Ui

// The card that is shown and saved as a picture: a face and a title, the QR code of a link,
// and one or two lines under it. Its colours are fixed, whatever the theme, so the picture
// looks the same in light and dark. The face goes in as the card's child (56 square).
Rectangle {
    id: root
    property string title
    property string qrText
    property string hint
    property string caption
    default property alias face: faceHolder.data
    readonly property color ink: "#1C1B22"
    readonly property color muted: "#75747F"

    width: 320
    implicitHeight: column.implicitHeight + 24 + 16
    color: "#FFFFFF"
    radius: 16

    Column {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        Row {
            width: column.width
            spacing: 12
            Item {
                id: faceHolder
                width: 56
                height: 56
            }
            Text {
                objectName: "qrCardTitle"
                width: column.width - 56 - 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: root.ink
            }
        }
        Item { width: 1; height: 24 }
        QrCode {
            objectName: "qrCardCode"
            width: 240
            height: 240
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.qrText
            quietZone: 0
            margin: 8
            color: root.ink
        }
        Item { width: 1; height: 16 }
        Text {
            objectName: "qrCardHint"
            width: column.width
            horizontalAlignment: Text.AlignHCenter
            text: root.hint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: root.muted
        }
        Item { visible: root.caption.length > 0; width: 1; height: 4 }
        Text {
            objectName: "qrCardCaption"
            visible: root.caption.length > 0
            width: column.width
            horizontalAlignment: Text.AlignHCenter
            text: root.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: root.muted
        }
    }
}
