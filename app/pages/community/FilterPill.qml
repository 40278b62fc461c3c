pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design as VD

// A stadium pill of the feed's filter row: icon, label and a chevron (a spinner while busy,
// when taps do nothing); the accent look while the filter is active.
AbstractButton {
    id: root
    property string tooltip
    property string label
    property string glyph
    property bool active: false
    property bool busy: false
    property bool compact: false
    padding: 0
    topPadding: 6.5
    bottomPadding: 6.5
    leftPadding: root.compact ? 9 : 11
    rightPadding: root.compact ? 9 : 11
    scale: root.down ? 0.96 : 1
    Behavior on scale { NumberAnimation { duration: QelTheme.motion.duration(120) } }
    ToolTip.visible: hovered && root.tooltip.length > 0
    ToolTip.text: root.tooltip
    Accessible.name: root.tooltip
    onClicked: {
        if (root.busy)
            return
        QelTheme.hapticSelection(root)
    }
    readonly property color tint: root.active ? QelTheme.scheme.primary : QelTheme.tokens.ink
    background: Rectangle {
        radius: height / 2
        color: root.active ? Qt.alpha(QelTheme.scheme.primary, 0.1) : QelTheme.scheme.surface
        border.width: 0.7
        border.color: root.active ? Qt.alpha(QelTheme.scheme.primary, 0.32) : QelTheme.tokens.hairline
    }
    // The natural width comes from the parts' own widths only; the label takes what is left
    // of the width the row gives the pill and elides.
    contentItem: Item {
        implicitWidth: glyphText.implicitWidth + 4 + label.implicitWidth
                       + (root.busy ? 4 + 12 : root.compact ? 0 : 2 + chevron.implicitWidth)
        implicitHeight: Math.max(glyphText.implicitHeight, label.implicitHeight, 16)
        Text {
            id: glyphText
            anchors.verticalCenter: parent.verticalCenter
            text: root.glyph
            font.pixelSize: 14
            color: root.tint
        }
        Text {
            id: label
            objectName: "filterPillLabel"
            x: glyphText.implicitWidth + 4
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width - x - (root.busy ? 4 + 12 : root.compact ? 0 : 2 + chevron.implicitWidth))
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            font.weight: root.active ? Font.DemiBold : Font.Medium
            color: root.tint
        }
        QelSpinner {
            visible: root.busy
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            strokeWidth: 1.5
            running: root.busy
        }
        Text {
            id: chevron
            visible: !root.busy && !root.compact
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "⌄"
            font.pixelSize: 16
            color: root.tint
        }
    }
}
