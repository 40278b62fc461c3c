pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design as VD

// The like and reply buttons of a card.
Row {
    id: root
    property double postId: 0
    property bool liked: false
    property string likeText
    property string replyText
    property bool canInteract: false
    property bool busy: false
    signal like()
    signal reply()
    spacing: 4

    component CompactButton: AbstractButton {
        id: button
        property string glyph
        property real glyphSize: 15
        property color tint: VD.Design.tones.inkSecondary
        property color fill: "transparent"
        padding: 0
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        opacity: enabled ? 1 : 0.5
        Accessible.name: button.text
        background: Rectangle {
            radius: height / 2
            color: button.down ? Qt.alpha(button.tint, 0.16) : button.fill
        }
        contentItem: Row {
            spacing: 4
            Text {
                id: glyphText
                anchors.verticalCenter: parent.verticalCenter
                text: button.glyph
                textFormat: Text.PlainText
                font.pixelSize: button.glyphSize
                color: button.tint
                Behavior on scale { NumberAnimation { duration: QelTheme.motion.duration(180) } }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: button.tint
            }
        }
    }

    CompactButton {
        objectName: "community-like-" + root.postId
        enabled: root.canInteract && !root.busy
        glyph: root.liked ? "♥" : "♡"
        glyphSize: 16
        text: root.likeText
        tint: root.liked ? VD.Design.tones.danger : VD.Design.tones.inkSecondary
        fill: root.liked ? Qt.alpha(VD.Design.tones.danger, 0.1) : "transparent"
        onClicked: {
            QelTheme.hapticSelection(root)
            root.like()
        }
    }
    CompactButton {
        objectName: "community-reply-" + root.postId
        enabled: root.canInteract
        glyph: "💬"
        text: root.replyText
        onClicked: root.reply()
    }
}
