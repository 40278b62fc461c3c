pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The toolkit's standard list row as the kit draws it: an optional leading view, the title, an
// optional subtitle and an optional trailing view, with the theme's insets and type. With
// `tappable` a press lights the row and a tap reports `tapped`; a disabled row is dimmed.
Item {
    id: root
    property string title
    property string subtitle
    property alias leading: leadingHolder.data
    property alias trailing: trailingHolder.data
    property bool tappable: false
    // Shorter rows (the toolkit's dense list tile).
    property bool dense: false
    readonly property bool hasLeading: leadingHolder.visibleChildren.length > 0
    readonly property bool pressed: tap.pressed
    signal tapped()

    implicitWidth: 320
    implicitHeight: Math.max(subtitle.length > 0 ? (dense ? 60 : 68) : (dense ? 48 : 56), texts.implicitHeight + 16)

    Rectangle {
        anchors.fill: parent
        visible: root.tappable && (tap.pressed || hover.hovered)
        color: tap.pressed ? QelTheme.comp.highlight : QelTheme.comp.hover
    }
    Item {
        anchors.fill: parent
        anchors.leftMargin: QelTheme.comp.listInsetH
        anchors.rightMargin: QelTheme.comp.listInsetH
        anchors.topMargin: QelTheme.comp.listInsetV
        anchors.bottomMargin: QelTheme.comp.listInsetV
        opacity: root.enabled ? 1 : 0.38
        // Always shown: hidden by hasLeading, which counts its shown children, it would count
        // none once the row had been hidden and never show its leading view again.
        Item {
            id: leadingHolder
            width: Math.max(QelTheme.comp.listMinLeadingWidth, childrenRect.width)
            height: parent.height
            // Leading views sit centred on the row's middle.
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].anchors.verticalCenter = verticalCenter
            }
        }
        Column {
            id: texts
            x: root.hasLeading ? leadingHolder.width + QelTheme.comp.listLeadingGap : 0
            width: trailingHolder.x - x - (trailingHolder.width > 0 ? 12 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodyLarge.size
                color: QelTheme.tokens.ink
            }
            Text {
                width: parent.width
                visible: root.subtitle.length > 0
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: QelTheme.comp.listSubtitle.lineHeight
                font.pixelSize: QelTheme.comp.listSubtitle.size
                color: QelInk.secondary
            }
        }
        Row {
            id: trailingHolder
            x: parent.width - width
            height: parent.height
            spacing: 4
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].anchors.verticalCenter = verticalCenter
            }
        }
    }
    HoverHandler { id: hover; enabled: root.tappable }
    TapHandler {
        id: tap
        enabled: root.tappable && root.enabled
        onTapped: root.tapped()
    }
}
