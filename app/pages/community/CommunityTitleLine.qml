pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// The title of a post with the "Pinned" badge before it; nothing when the post is not pinned
// and has no title. Selectable on the detail page, one to `maximumLines` lines on a card.
Item {
    id: root
    property string title
    property bool pinned: false
    property bool selectable: false
    property int maximumLines: 2
    property real fontSize: 16.5
    visible: root.pinned || root.title.trim().length > 0
    implicitHeight: visible ? Math.max(root.pinned ? pin.implicitHeight : 0, plain.visible ? plain.implicitHeight : picked.implicitHeight) : 0

    CommunityPinMark {
        id: pin
        visible: root.pinned
        y: 3
    }
    Text {
        id: plain
        objectName: "communityTitle"
        visible: !root.selectable
        // From the pin's own size, not its visibility (false until the row is shown).
        x: root.pinned ? pin.implicitWidth + (root.title.length > 0 ? 6 : 0) : 0
        width: root.width - x
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: root.maximumLines
        font.pixelSize: root.fontSize
        font.weight: Font.DemiBold
        lineHeight: 1.38
        color: QelTheme.tokens.ink
    }
    TextEdit {
        id: picked
        visible: root.selectable
        x: plain.x
        width: root.width - x
        // Empty where it is not shown: a card would lay its title out twice.
        text: root.selectable ? root.title : ""
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: root.fontSize
        font.weight: Font.DemiBold
        color: QelTheme.tokens.ink
    }
}
