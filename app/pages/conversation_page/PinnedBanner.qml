pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n

// The group's pinned messages in one dense row: the pin, the title and the count; a tap
// opens the pinned-messages page.
Rectangle {
    id: root
    objectName: "pinnedBanner"
    property int count: 0
    signal tapped()
    visible: count > 0
    implicitHeight: 40
    color: tap.pressed ? QelTheme.comp.highlight : Qt.alpha(QelTheme.scheme.primary, 0.08)
    Behavior on color { ColorAnimation { duration: 200 } }

    Text {
        id: pin
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "📌"
        font.pixelSize: 18
    }
    Text {
        anchors.left: pin.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.pick("群置顶消息", "Pinned messages")
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelTheme.tokens.ink
    }
    Text {
        objectName: "pinnedCount"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: String(root.count)
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelTheme.tokens.inkSecondary
    }
    TapHandler {
        id: tap
        onTapped: root.tapped()
    }
}
