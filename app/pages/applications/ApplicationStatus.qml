pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n

// The status strip of the application screens: a thin progress bar while busy, the last
// failure's text, and the resend of a command whose result is not confirmed.
Column {
    id: root
    required property bool busy
    required property string errorText
    required property bool retryVisible
    signal retry()
    spacing: 4

    QelProgress {
        objectName: "applicationBusy"
        visible: root.busy
        width: parent.width
        barHeight: 3
    }
    Text {
        objectName: "applicationError"
        visible: root.errorText.length > 0
        x: 16
        width: parent.width - 32
        text: root.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelTheme.scheme.error
    }
    Button {
        objectName: "applicationRetry"
        visible: root.retryVisible
        x: 8
        flat: true
        text: L10n.pick("结果尚未确认，重试本次操作", "Result unconfirmed · Retry this action")
        onClicked: root.retry()
    }
}
