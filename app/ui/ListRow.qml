import QtQuick
import Velmora.Kit

// A standard list row: an optional leading view, a title with an optional subtitle, an
// optional trailing view, and a tap. (Stands in for the kit's list row until it lands.)
Item {
    id: root
    property string title
    property string subtitle
    property color subtitleColor: QelTheme.tokens.inkSecondary
    property int titleLines: 1
    property bool dense: false
    property Component leading: null
    property Component trailing: null
    property real trailingMaxWidth: width
    property bool tappable: true
    readonly property bool hasLeading: leading !== null
    readonly property string qelRowKind: "item"
    signal tapped()

    implicitWidth: 320
    implicitHeight: Math.max(dense ? 48 : 56, texts.implicitHeight + (dense ? 16 : 24))

    Rectangle {
        anchors.fill: parent
        color: tap.pressed ? QelTheme.comp.highlight : hover.hovered && root.tappable ? QelTheme.comp.hover : "transparent"
    }
    Loader {
        id: lead
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.leading
    }
    Column {
        id: texts
        x: root.hasLeading ? 72 : 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, (tail.item ? root.width - 16 - Math.min((tail.item as Item).implicitWidth, root.trailingMaxWidth) - 8
                                      : root.width - 16) - x)
        Text {
            objectName: "rowTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            maximumLineCount: root.titleLines
            wrapMode: root.titleLines > 1 ? Text.Wrap : Text.NoWrap
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.bodyLarge.size
            color: QelTheme.tokens.ink
        }
        Text {
            objectName: "rowSubtitle"
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: QelTheme.comp.listSubtitle.size || QelTheme.text.bodyMedium.size
            color: root.subtitleColor
        }
    }
    Loader {
        id: tail
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.trailing
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        enabled: root.tappable
        onTapped: root.tapped()
    }
}
