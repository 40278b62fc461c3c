pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// Shown while the session was restored offline; Retry confirms it with the service again.
Rectangle {
    id: bar
    objectName: "offlineBar"
    visible: barState.offline
    height: visible ? 44 : 0
    color: QelTheme.scheme.errorContainer

    OfflineBarState { id: barState }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            text: "☁"
            font.pixelSize: 18
            color: QelTheme.scheme.onErrorContainer
        }
        Text {
            text: L10n.pick("当前离线，显示的是本机保存的资料", "Offline. Showing what is saved on this device.")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.scheme.onErrorContainer
        }
    }
    Button {
        objectName: "offlineRetry"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        enabled: !barState.busy
        text: L10n.pick("重试", "Retry")
        onClicked: barState.retry()
    }
}
