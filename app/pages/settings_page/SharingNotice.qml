pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Settings

// Shown in place of the own shared screen: what is being shared, the share quality with its
// chooser, and stopping the share. Drawn on the call screen's dark backdrop.
Flickable {
    id: root
    objectName: "sharingNotice"
    SharingNoticeState { id: pageState }
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    implicitWidth: 360
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: Math.min(root.width - 48, 420)
        x: (root.width - width) / 2
        y: Math.max(0, (root.height - implicitHeight) / 2)
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "🖵"
            textFormat: Text.PlainText
            font.pixelSize: 56
            color: QelTheme.tokens.success
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.pick("正在共享屏幕", "You're sharing your screen")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: "white"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.pick("其他人看到的是你的屏幕。切换到要展示的应用即可，需要时回到这里停止共享",
                            "Others see your screen. Switch to the app you want to show, and come back here to stop")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: Qt.alpha("white", 0.7)
        }
        Item { width: 1; height: 8 }
        Button {
            id: quality
            objectName: "sharingQuality"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "☷  " + pageState.qualityText
            flat: true
            onClicked: pageState.pickQuality()
            contentItem: Text {
                text: quality.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                radius: 20
                color: quality.down ? Qt.alpha("white", 0.12) : "transparent"
                border.width: 1
                border.color: Qt.alpha("white", 0.5)
            }
        }
        Button {
            id: stop
            objectName: "sharingStop"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "■  " + L10n.pick("停止共享", "Stop sharing")
            onClicked: pageState.stopSharing()
            contentItem: Text {
                text: stop.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                implicitWidth: 160
                radius: 20
                color: stop.down ? Qt.darker(QelTheme.tokens.danger, 1.15) : QelTheme.tokens.danger
            }
        }
    }
}
