pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui

// Every bubble kind, own and other, in each state, on the page background.
Rectangle {
    id: gallery
    objectName: "bubbleGallery"
    property int columns: 2
    color: QelTheme.tokens.background
    implicitWidth: 960
    implicitHeight: flow.implicitHeight + 24

    BubbleGalleryModel { id: samples }

    Flow {
        id: flow
        x: 12
        y: 12
        width: gallery.width - 24
        spacing: 0
        Repeater {
            model: samples
            Column {
                id: cell
                required property int index
                required property bubbleContent content
                required property string caption
                required property string senderName
                required property string avatarName
                required property real avatarSeed
                objectName: "cell:" + content.entryKey
                width: flow.width / gallery.columns
                Text {
                    x: 12
                    text: cell.caption
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: QelTheme.tokens.inkTertiary
                }
                MessageRow {
                    objectName: "row:" + cell.content.entryKey
                    width: cell.width
                    content: cell.content
                    senderName: cell.senderName
                    avatarName: cell.avatarName
                    avatarSeed: cell.avatarSeed
                    listWidth: cell.width
                    windowWidth: gallery.width
                    canCallAgain: cell.content.hasCall && cell.content.delivered
                    canOpenCard: cell.content.kind === Bubble.ChatRecordCard || cell.content.kind === Bubble.SharedCard
                                 || cell.content.kind === Bubble.RedPacket
                    hasMenu: true
                    hasRetry: true
                }
            }
        }
    }
}
