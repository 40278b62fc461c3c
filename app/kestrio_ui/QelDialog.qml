import QtQuick
import Velmora.Kit

// The glass dialog body. actions: list of {label, value, tone, enabled}; `chosen(index)` fires
// only for enabled actions.
Item {
    id: root
    property string title
    property string message
    property var actions: []
    default property alias content: contentHolder.data
    signal chosen(int index)

    implicitWidth: 324
    implicitHeight: column.implicitHeight + 48 + (title ? 26 : 32) - 24 + actionRow.height + 0.5

    QelGlass {
        anchors.fill: parent
        blur: 28
        radius: 20
        color: QelTheme.scheme.surface
        shadows: QelTheme.tokens.overlayShadow
    }
    Column {
        id: column
        x: 24
        y: root.title ? 26 : 32
        width: parent.width - 48
        Text {
            objectName: "dialogTitle"
            width: parent.width
            visible: root.title.length > 0
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyLarge.size
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            color: QelTheme.tokens.ink
        }
        Item { width: 1; height: 10; visible: root.title.length > 0 && (root.message.length > 0 || contentHolder.children.length > 0) }
        Text {
            objectName: "dialogMessage"
            width: parent.width
            visible: root.message.length > 0
            text: root.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.5
            font.pixelSize: 15
            color: root.title.length > 0 ? QelTheme.tokens.inkSecondary : QelTheme.scheme.onSurface
        }
        Item { width: 1; height: 16; visible: root.message.length > 0 && contentHolder.children.length > 0 }
        Item { id: contentHolder; width: parent.width; height: childrenRect.height }
    }
    Rectangle {
        y: actionRow.y - 0.5
        width: parent.width
        height: 0.5
        color: QelTheme.comp.divider
    }
    Row {
        id: actionRow
        y: column.y + column.implicitHeight + 24
        width: parent.width
        Repeater {
            model: root.actions
            Item {
                id: cell
                required property int index
                required property var modelData
                readonly property bool enabledAction: modelData.enabled !== false
                objectName: "dialogAction" + index
                width: root.width / Math.max(1, root.actions.length)
                height: Math.max(52, label.implicitHeight + 24)
                Rectangle {
                    visible: cell.index > 0
                    width: 0.5
                    height: parent.height
                    color: QelTheme.comp.divider
                }
                Rectangle {
                    anchors.fill: parent
                    color: tap.pressed ? QelTheme.comp.highlight : "transparent"
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    width: parent.width - 16
                    text: cell.modelData.label
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 17 // pixel sizes are whole; 16.5 rounds up
                    font.weight: cell.modelData.tone === "normal" || !cell.modelData.tone ? Font.Medium : Font.DemiBold
                    color: !cell.enabledAction ? QelTheme.tokens.inkTertiary
                         : cell.modelData.tone === "primary" ? QelTheme.scheme.primary
                         : cell.modelData.tone === "danger" ? QelTheme.scheme.error
                         : QelTheme.scheme.onSurface
                }
                TapHandler {
                    id: tap
                    enabled: cell.enabledAction
                    onTapped: {
                        QelTheme.hapticSelection(cell)
                        root.chosen(cell.index)
                    }
                }
            }
        }
    }
}
