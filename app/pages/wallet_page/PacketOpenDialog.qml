pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// The red card over a dimmed window: who sent it, the greeting or why it cannot be opened,
// the round "開" button (turning while an opening runs) and "看看大家的手气".
Item {
    id: dialog
    objectName: "packetOpenDialog"
    property PacketOpenState pageState
    readonly property color gold: "#FCE3B0"

    readonly property bool closing: pageState !== null && pageState.closing
    onClosingChanged: if (closing) Views.popPage(true)

    // Only a tap beside the card closes it: a tap handler sees every tap under the pointer,
    // so without the check a tap on "開" or "看看大家的手气" also closed the dialog with no
    // result, and the detail page never came.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
        TapHandler {
            onTapped: (eventPoint) => {
                const at = card.mapFromItem(dialog, eventPoint.position.x, eventPoint.position.y)
                if (!card.contains(at))
                    Views.popPage()
            }
        }
    }

    Rectangle {
        id: card
        objectName: "packetCard"
        width: Math.min(320, dialog.width - 48, (dialog.height - 48) * 0.66)
        height: Math.min(480, width / 0.66)
        anchors.centerIn: parent
        radius: 14
        color: "#E8483B"

        ToolButton {
            objectName: "packetClose"
            x: 6
            y: 6
            text: "✕"
            palette.buttonText: dialog.gold
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("关闭", "Close")
            Accessible.name: L10n.pick("关闭", "Close")
            onClicked: Views.popPage()
        }
        Row {
            id: sender
            anchors.horizontalCenter: parent.horizontalCenter
            y: card.height * 0.16
            spacing: 8
            QelAvatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                name: dialog.pageState ? dialog.pageState.senderName : ""
                seed: dialog.pageState ? dialog.pageState.senderId : 0
                image: dialog.pageState ? dialog.pageState.senderAvatar : ""
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, card.width - 80)
                text: dialog.pageState ? dialog.pageState.titleLine : ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodyLarge.size
                color: dialog.gold
            }
        }
        Text {
            objectName: "packetMessage"
            x: 24
            y: sender.y + sender.height + 20
            width: card.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            text: dialog.pageState ? dialog.pageState.message : ""
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Medium
            color: dialog.gold
        }
        Rectangle {
            id: openButton
            objectName: "packetOpenButton"
            visible: dialog.pageState !== null && dialog.pageState.canOpen
            width: 96
            height: 96
            radius: 48
            anchors.horizontalCenter: parent.horizontalCenter
            y: card.height * 0.58
            color: "#EBCD9A"
            Accessible.role: Accessible.Button
            Accessible.name: L10n.pick("開", "Open")
            Text {
                id: glyph
                anchors.centerIn: parent
                text: L10n.pick("開", "Open")
                textFormat: Text.PlainText
                font.pixelSize: L10n.chinese ? 38 : 22
                font.weight: Font.DemiBold
                color: "#3B2A1A"
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: dialog.pageState !== null && dialog.pageState.opening
                onRunningChanged: if (!running) openButton.rotation = 0
            }
            TapHandler { onTapped: if (dialog.pageState) dialog.pageState.open() }
        }
        Text {
            objectName: "packetSeeAll"
            visible: dialog.pageState !== null && dialog.pageState.showsLink
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            text: L10n.pick("看看大家的手气", "See who got what") + " ›"
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: dialog.gold
            TapHandler { onTapped: if (dialog.pageState) dialog.pageState.seeAll() }
        }
    }
}
