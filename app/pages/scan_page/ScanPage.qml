pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Scan

// "扫一扫": the camera (or, without one, its error) with the scan line, the torch and the album;
// one code read is handed to its flow.
Page {
    id: page
    objectName: "scanPage"

    ScanPageState { id: pageState }

    background: Rectangle { color: "black" }

    // Preparing: a spinner on black.
    BusyIndicator {
        objectName: "scanPreparing"
        anchors.centerIn: parent
        visible: !pageState.ready && pageState.errorText.length === 0
        running: visible
    }

    // Failed: the host could not get the scanner ready.
    Column {
        objectName: "scanFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 16
        visible: !pageState.ready && pageState.errorText.length > 0
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: pageState.errorText
            color: "white"
            font.pixelSize: QelTheme.text.bodyMedium.size
        }
        Button {
            objectName: "scanRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.pick("重试", "Retry")
            enabled: !pageState.preparing
            onClicked: pageState.prepare()
        }
    }

    // Ready: the camera picture, or its error in its place.
    Item {
        objectName: "scanReady"
        anchors.fill: parent
        visible: pageState.ready

        ScanCameraView {
            anchors.fill: parent
            visible: pageState.cameraErrorText.length === 0
            source: pageState
        }
        Column {
            objectName: "scanCameraError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            spacing: 12
            visible: pageState.cameraErrorText.length > 0
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "📷"
                font.pixelSize: 40
                color: "white"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: pageState.cameraErrorText
                color: "white"
                font.pixelSize: QelTheme.text.bodyMedium.size
            }
        }
        ScanSweep {
            anchors.fill: parent
            visible: pageState.scanning
        }
        Column {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.pick("对准二维码，即可自动识别", "Point the camera at a QR code to scan it")
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: QelTheme.text.bodyMedium.size
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 48
                ScanRoundAction {
                    objectName: "scanTorch"
                    visible: pageState.torchAvailable
                    active: pageState.torchOn
                    icon: "🔦"
                    label: pageState.torchOn ? L10n.pick("轻触关闭", "Tap to turn off")
                                             : L10n.pick("轻触照亮", "Tap for light")
                    onTapped: pageState.toggleTorch()
                }
                ScanRoundAction {
                    objectName: "scanAlbum"
                    icon: "🖼"
                    label: L10n.pick("相册", "Album")
                    onTapped: pageState.pickImage()
                }
            }
        }
    }

    // The bar, white on black or on the camera, in every view.
    Item {
        id: bar
        width: parent.width
        height: 48
        Text {
            anchors.centerIn: parent
            text: L10n.pick("扫一扫", "Scan")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
        }
        ToolButton {
            objectName: "scanClose"
            width: 48
            height: parent.height
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("关闭", "Close")
            Accessible.name: L10n.pick("关闭", "Close")
            onClicked: Views.popPage()
            QelIcon {
                anchors.centerIn: parent
                glyph: QelIcon.Close
                size: 22
                color: "white"
            }
        }
    }
}
