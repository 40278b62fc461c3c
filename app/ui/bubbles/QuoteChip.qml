pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// A quoted message: an accent bar, the sender and the quote's one-line preview; with a close
// button when the quote can be dropped.
Rectangle {
    id: chip
    property string text
    property bool closable
    signal closed()
    objectName: "quoteChip"
    radius: 8
    color: Qt.rgba(QelTheme.tokens.surface.r, QelTheme.tokens.surface.g, QelTheme.tokens.surface.b, 0.6)
    implicitWidth: label.implicitWidth + 3 + 8 + 8 + (closable ? 26 : 0)
    implicitHeight: Math.max(label.implicitHeight, closable ? 24 : 0) + 12
    clip: true
    Rectangle { width: 3; height: parent.height; color: QelTheme.tokens.accent }
    Text {
        id: label
        x: 11
        y: 6
        width: chip.width - x - 8 - (chip.closable ? 26 : 0)
        textFormat: Text.PlainText
        text: chip.text
        font.pixelSize: 13
        lineHeight: 1.4
        color: QelTheme.tokens.inkSecondary
        maximumLineCount: 2
        elide: Text.ElideRight
        wrapMode: Text.Wrap
    }
    ToolButton {
        visible: chip.closable
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        text: "×"
        Accessible.name: L10n.pick("关闭", "Close")
        onClicked: chip.closed()
    }
}
