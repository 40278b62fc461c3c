pragma ComponentBehavior: Bound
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
    // Where a presenter builds the caller's content view.
    readonly property Item contentArea: contentHolder
    // Where the haptics scope is looked up from: the presenter passes the item it sits in, since
    // the dialog itself hangs in the window's overlay layer.
    property Item hapticsItem: root
    signal chosen(int index)

    // The tallest the whole dialog may be; the text scrolls inside when it would be taller.
    property real maxHeight: Infinity
    readonly property real topPadding: title ? 26 : 32
    readonly property real bodyHeight:
        Math.max(0, Math.min(column.implicitHeight, maxHeight - topPadding - 24.5 - actionRow.height))

    implicitWidth: 324
    implicitHeight: topPadding + bodyHeight + 24 + actionRow.height + 0.5

    // The glass fill, made opaque by QelGlass when surfaces are solid.
    QelGlass {
        objectName: "dialogGlass"
        anchors.fill: parent
        blur: 28
        radius: 20
        shadows: QelTheme.tokens.overlayShadow
    }
    Flickable {
        id: scroller
        objectName: "dialogBody"
        x: 24
        y: root.topPadding
        width: parent.width - 48
        height: root.bodyHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: scroller.width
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
    }
    Rectangle {
        y: actionRow.y - 0.5
        width: parent.width
        height: 0.5
        color: QelTheme.comp.divider
    }
    Row {
        id: actionRow
        y: scroller.y + scroller.height + 24
        width: parent.width
        // Every cell takes the height of the tallest label, so dividers run the full row.
        readonly property real tallest: {
            let h = 52
            for (let i = 0; i < children.length; ++i)
                h = Math.max(h, children[i].implicitHeight || 0)
            return h
        }
        Repeater {
            model: root.actions
            Item {
                id: cell
                required property int index
                required property var modelData
                readonly property bool enabledAction: modelData.enabled !== false
                objectName: "dialogAction" + index
                width: root.width / Math.max(1, root.actions.length)
                implicitHeight: Math.max(52, label.implicitHeight + 24)
                height: actionRow.tallest
                Rectangle {
                    visible: cell.index > 0
                    width: 0.5
                    height: parent.height
                    color: QelTheme.comp.divider
                }
                // The pressed highlight follows the dialog's rounded bottom corners: a rounded
                // shape reaching past the cell's inner sides and top, cut to the cell.
                Item {
                    anchors.fill: parent
                    clip: true
                    visible: tap.pressed
                    readonly property bool firstCell: cell.index === 0
                    readonly property bool lastCell: cell.index === root.actions.length - 1
                    QelShape {
                        objectName: "dialogActionHighlight"
                        readonly property real reach: 20 * 2.15
                        x: parent.firstCell ? 0 : -reach
                        y: -reach
                        width: parent.width + (parent.firstCell ? 0 : reach) + (parent.lastCell ? 0 : reach)
                        height: parent.height + reach
                        radius: 20
                        color: QelTheme.comp.highlight
                    }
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
                        QelTheme.hapticSelection(root.hapticsItem)
                        root.chosen(cell.index)
                    }
                }
            }
        }
    }
}
