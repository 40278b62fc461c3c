pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui

// The banner of a found release or a finished download: tap opens, an upward swipe or the
// close button hides it.
QelCard {
    id: root
    property string title
    property string subtitle
    signal open()
    signal dismiss()

    tappable: true
    radius: 16
    implicitHeight: content.implicitHeight + 24
    onTapped: root.open()

    DragHandler {
        target: null
        yAxis.enabled: true
        xAxis.enabled: false
        onActiveChanged: {
            if (!active && centroid.velocity.y < 0)
                root.dismiss()
        }
    }

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        x: 12
        width: parent.width - 24
        spacing: 12
        BrandMark { size: 40; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 40 - closeButton.width - 24
            spacing: 2
            Text {
                objectName: "updateBannerTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodyLarge.size
                font.weight: Font.DemiBold
                color: QelTheme.scheme.onSurface
            }
            Text {
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
        ToolButton {
            id: closeButton
            objectName: "updateBannerClose"
            anchors.verticalCenter: parent.verticalCenter
            text: "✕"
            font.pixelSize: 20
            Accessible.name: L10n.pick("关闭", "Close")
            onClicked: root.dismiss()
        }
    }
}
