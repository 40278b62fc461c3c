pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Pages.Community

// The replies of a post as threads: each top reply, and below it, indented in one muted box,
// every answer of its thread. Reply and Delete are off while `locked`.
Column {
    id: root
    objectName: "communityReplyList"
    property var model: null
    property bool locked: false
    signal reply(double id)
    signal remove(double id)

    Component.onCompleted: {
        if (root.model)
            root.model.setColors(QelTheme.scheme.primary, VD.Design.tones.inkSecondary, QelTheme.tokens.ink)
    }

    Repeater {
        model: root.model
        delegate: Item {
            id: line
            required property double replyId
            required property bool isRoot
            required property bool firstAnswer
            required property bool lastAnswer
            required property string author
            required property string avatar
            required property double seed
            required property string styledText
            required property bool canDelete
            objectName: "communityReply-" + line.replyId
            readonly property real inset: line.isRoot ? 0 : 30
            width: root.width
            implicitHeight: body.height + (line.isRoot ? 10 : (line.firstAnswer ? 6 : 2) + (line.lastAnswer ? 4 : 2))

            // The answers' box, drawn piece by piece under its lines.
            Rectangle {
                visible: !line.isRoot
                x: line.inset
                y: line.firstAnswer ? 4 : 0
                width: parent.width - line.inset
                height: parent.height - y
                radius: line.firstAnswer || line.lastAnswer ? 6 : 0
                color: QelTheme.scheme.surfaceContainerLow
                Rectangle {
                    visible: !line.firstAnswer
                    width: parent.width - 16
                    x: 8
                    height: 0.5
                    color: Qt.alpha(QelTheme.scheme.outline, 0.5)
                }
            }
            Row {
                id: body
                x: line.inset + (line.isRoot ? 0 : 8)
                y: line.isRoot ? 10 : (line.firstAnswer ? 6 : 2)
                width: parent.width - x - (line.isRoot ? 0 : 4)
                spacing: 8
                QelAvatar {
                    id: avatar
                    name: line.author
                    seed: line.seed
                    image: line.avatar
                    size: line.isRoot ? 24 : 20
                }
                TextEdit {
                    objectName: "communityReplyText-" + line.replyId
                    width: body.width - avatar.width - actions.width - 16
                    topPadding: 2
                    bottomPadding: 2
                    text: line.styledText
                    // Styled only for the names: every text of the service in it is escaped.
                    textFormat: TextEdit.RichText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    color: QelTheme.tokens.ink
                }
                Row {
                    id: actions
                    spacing: 0
                    ToolButton {
                        objectName: "communityReplyTo-" + line.replyId
                        enabled: !root.locked
                        leftPadding: 6
                        rightPadding: 6
                        text: L10n.pick("回复", "Reply")
                        font.pixelSize: 12
                        onClicked: root.reply(line.replyId)
                    }
                    ToolButton {
                        objectName: "communityReplyDelete-" + line.replyId
                        anchors.verticalCenter: parent.verticalCenter
                        visible: line.canDelete
                        enabled: !root.locked
                        width: 28
                        height: 28
                        text: "🗑"
                        font.pixelSize: 14
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.pick("删除回复", "Delete reply")
                        Accessible.name: ToolTip.text
                        onClicked: root.remove(line.replyId)
                    }
                }
            }
        }
    }
}
