import QtQuick
import Velmora.Kit

// A plain settings row for the group demos: optional icon tile, title, value and chevron.
Item {
    id: row
    property string icon
    property string title
    property string value
    readonly property bool hasLeading: icon.length > 0
    width: parent ? parent.width : 320
    height: 52

    QelIconBadge {
        id: tile
        visible: row.hasLeading
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: row.icon
        size: 36
    }
    Text {
        x: row.hasLeading ? 72 : 16
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - x - valueText.implicitWidth - 44
        text: row.title
        elide: Text.ElideRight
        font.pixelSize: QelTheme.text.bodyLarge.size
        color: QelTheme.tokens.ink
    }
    Text {
        id: valueText
        anchors.right: chevron.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: row.value
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelTheme.tokens.inkSecondary
    }
    Text {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: "›"
        font.pixelSize: 20
        color: QelTheme.tokens.inkTertiary
    }
}
