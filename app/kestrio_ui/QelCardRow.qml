pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// One row of a lazily built grouped list: the first row rounds its top corners, the last its
// bottom ones; rows after the first start with a divider at the row's indent.
Item {
    id: root
    default property alias content: body.data
    // Where the row goes when it is placed from outside.
    readonly property alias contentItem: body
    property int index: 0
    property int count: 1
    property bool hasLeading: false
    // List items inside draw no card of their own.
    readonly property bool qelRowScope: true
    // Outside the row: 4 above the first and 4 below the last.
    property real topPadding: index === 0 ? 4 : 0
    property real bottomPadding: index === count - 1 ? 4 : 0
    readonly property bool first: index === 0
    readonly property bool last: index === count - 1
    readonly property real dividerIndent: hasLeading ? 72 : 16
    // Rows on whole device pixels and dividers at least one high: a thinner line at a
    // fractional position is drawn by some renderers and dropped by others.
    readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1

    implicitWidth: body.childrenRect.width
    implicitHeight: Math.ceil((topPadding + divider.height + body.childrenRect.height + bottomPadding) * ratio) / ratio

    Item {
        id: frame
        y: root.topPadding
        width: root.width
        height: root.height - root.topPadding - root.bottomPadding
        // Plain circular corners; a square patch covers the corners a row in the middle keeps.
        QelShape {
            anchors.fill: parent
            continuous: false
            radius: root.first || root.last ? 16 : 0
            color: QelTheme.scheme.surface
        }
        Rectangle {
            visible: root.first !== root.last
            width: parent.width
            height: Math.min(16, parent.height / 2)
            y: root.first ? parent.height - height : 0
            color: QelTheme.scheme.surface
        }
        Rectangle {
            id: divider
            visible: !root.first
            x: root.dividerIndent
            width: parent.width - root.dividerIndent - 16
            height: root.first ? 0 : Math.max(QelTheme.comp.dividerThickness, 1 / root.ratio)
            color: QelTheme.comp.divider
        }
        Item {
            id: body
            y: divider.height
            width: parent.width
            height: parent.height - y
        }
    }
}
