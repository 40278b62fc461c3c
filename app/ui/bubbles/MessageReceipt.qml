pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// The delivery tick of an own delivered message: two ticks once read, one when sent.
Item {
    id: receipt
    property bubbleContent content
    property bool insideBubble
    readonly property bool shown: content.receipt && enabled
    objectName: "receipt"
    visible: shown
    implicitWidth: shown ? 17 : 0
    implicitHeight: shown ? 17 : 0
    readonly property string label: content.read ? L10n.pick("已读", "Read") : L10n.pick("已发送", "Sent")

    Accessible.role: Accessible.StaticText
    Accessible.name: label
    ToolTip.text: label
    ToolTip.visible: hover.hovered
    HoverHandler { id: hover }

    BubbleIcon {
        anchors.fill: parent
        glyph: receipt.content.read ? BubbleIcon.DoubleTick : BubbleIcon.Tick
        color: receipt.insideBubble ? QelTheme.tokens.onAccent : (receipt.content.read ? QelTheme.scheme.primary : QelTheme.tokens.inkTertiary)
        opacity: receipt.insideBubble && !receipt.content.read ? 0.65 : 1
    }
}
