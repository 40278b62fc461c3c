pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Chats

// A room's row: avatar with its badge, title and time, and the preview line (marks in the
// danger tone, delivery mark, text, receipt, muted bell). What it shows comes decided.
Item {
    id: tile
    property string title
    property string time
    property string avatarKind
    property string avatarUrl
    property real avatarSeed
    property var faces: []
    property int badge
    property string badgeText
    property string mark
    property int delivery
    property string text
    property int receipt
    property bool muted

    QelBadge {
        id: face
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        count: tile.badge === ChatListModel.CountBadge ? 1 : undefined
        text: tile.badge === ChatListModel.CountBadge ? tile.badgeText : ""
        dot: tile.badge === ChatListModel.DotBadge
        dotSize: 10
        IconDisc {
            visible: tile.avatarKind === "self"
            anchors.fill: parent
            icon: "▣"
            size: 48
        }
        GroupAvatar {
            visible: tile.avatarKind === "group"
            anchors.fill: parent
            size: 48
            members: tile.avatarKind === "group" ? tile.faces : []
            seed: tile.avatarSeed
        }
        Avatar {
            visible: tile.avatarKind === "person"
            anchors.fill: parent
            size: 48
            name: tile.title
            seed: tile.avatarSeed
            url: tile.avatarKind === "person" ? tile.avatarUrl : ""
        }
    }

    Column {
        anchors.left: face.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Item {
            width: parent.width
            height: titleText.implicitHeight
            Text {
                id: titleText
                anchors.left: parent.left
                anchors.right: timeText.left
                anchors.rightMargin: timeText.text.length > 0 ? 8 : 0
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.Medium
                lineHeight: 1.3
                color: QelTheme.scheme.onSurface
            }
            Text {
                id: timeText
                anchors.right: parent.right
                anchors.verticalCenter: titleText.verticalCenter
                text: tile.time
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkTertiary
            }
        }
        Row {
            id: preview
            width: parent.width
            visible: tile.mark.length > 0 || tile.text.length > 0
            spacing: 0
            readonly property real fixedWidth: (markText.visible ? markText.implicitWidth : 0) + (deliveryMark.visible ? deliveryMark.implicitWidth : 0)
                                               + (receiptMark.visible ? receiptMark.implicitWidth : 0) + (mutedMark.visible ? mutedMark.implicitWidth : 0)
            Text {
                id: markText
                text: tile.mark
                textFormat: Text.PlainText
                visible: text.length > 0
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.danger
            }
            Text {
                id: deliveryMark
                objectName: "rowDelivery"
                visible: tile.delivery !== ChatListModel.NoDelivery
                rightPadding: 4
                text: tile.delivery === ChatListModel.Failed ? "!" : "◷"
                font.pixelSize: 15
                font.bold: tile.delivery === ChatListModel.Failed
                color: tile.delivery === ChatListModel.Failed ? Design.tones.danger : Design.tones.inkSecondary
            }
            Text {
                width: Math.max(0, preview.width - preview.fixedWidth)
                text: tile.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            Text {
                id: receiptMark
                objectName: "rowReceipt"
                visible: tile.receipt !== ChatListModel.NoReceipt
                leftPadding: 4
                text: tile.receipt === ChatListModel.Read ? "✓✓" : "✓"
                font.pixelSize: 13
                color: tile.receipt === ChatListModel.Read ? QelTheme.scheme.primary : Design.tones.inkTertiary
            }
            Text {
                id: mutedMark
                objectName: "rowMuted"
                visible: tile.muted
                leftPadding: 8
                text: "⊗"
                font.pixelSize: 15
                color: Design.tones.inkSecondary
                Accessible.name: L10n.pick("已免打扰", "Muted")
            }
        }
    }
}
