import QtQuick
import QtQuick.Controls
import Velmora.Kit

// One entry of a popup menu: an icon and a label carrying a value. A disabled entry is drawn
// in the tertiary ink and cannot be chosen.
MenuItem {
    id: root
    property var value
    property string glyph
    property string label
    readonly property color ink: enabled ? QelTheme.scheme.onSurface : QelTheme.tokens.inkTertiary
    // 46 high; a label that wraps makes the entry taller.
    implicitHeight: Math.max(46, contentItem.implicitHeight + 12)
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    opacity: 1

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                objectName: "menuRowIcon"
                width: 20
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: root.glyph
                textFormat: Text.PlainText
                font.pixelSize: 20
                color: root.ink
            }
            Text {
                objectName: "menuRowLabel"
                width: row.width - 32
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.35
                font.pixelSize: 16 // 15.5 rounds up: pixel sizes are whole
                font.weight: Font.Medium
                color: root.ink
            }
        }
    }
}
