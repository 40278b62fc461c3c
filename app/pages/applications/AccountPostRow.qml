pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design

// One of an application's posts on its page: title, time, the start of the text and the like
// button. Service texts are plain text; a tap opens the post.
QelCard {
    id: root
    // Set by the posts model's roles.
    required property real postId
    required property string title
    required property string body
    required property string meta
    required property bool liked
    required property string likeText
    required property bool liking
    signal opened()
    signal likeRequested()
    objectName: "applicationPost-" + root.postId
    implicitHeight: column.implicitHeight + 24
    tappable: true
    onTapped: root.opened()

    Column {
        id: column
        x: 14
        y: 12
        width: root.width - 28
        spacing: 6
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.titleSmall.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Text {
            visible: root.body.length > 0 && root.body !== root.title
            width: parent.width
            text: root.body
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.ink
        }
        Item {
            width: parent.width
            height: 32
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.meta
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.labelSmall.size
                color: Design.tones.inkSecondary
            }
            Button {
                objectName: "applicationPostLike-" + root.postId
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                enabled: !root.liking
                text: (root.liked ? "♥ " : "♡ ") + root.likeText
                onClicked: root.likeRequested()
            }
        }
    }
}
