pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A count, text or dot on its content. count: a number or undefined; text: replaces the number
// (an empty text is no text, so clearing it hides the label).
Item {
    id: root
    default property alias content: holder.data
    property var count
    property string text
    property bool dot: false
    property int max: 99
    property real dotSize: 8
    property color color: QelTheme.comp.badgeFill
    property point offset: Qt.point(4, -4)
    readonly property qelBadgeFace face: QelLayout.badge(count, text, dot, max)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item { id: holder; anchors.fill: parent }
    QelShape {
        objectName: "badgeDot"
        visible: root.face.kind === QelLayout.BadgeDot
        width: root.dotSize
        height: root.dotSize
        x: root.width - width / 2 - 2
        y: -height / 2 + 2
        continuous: false
        radius: width / 2
        color: root.color
    }
    QelShape {
        objectName: "badgeLabel"
        visible: root.face.kind === QelLayout.BadgeLabel
        height: 18
        width: Math.max(height, label.implicitWidth + 10)
        x: root.width - width / 2 + root.offset.x - 4
        y: -height / 2 + root.offset.y + 4
        continuous: false
        radius: height / 2
        color: root.color
        borderColor: QelTheme.tokens.background
        borderWidth: 1.5
        Text {
            id: label
            objectName: "badgeText"
            anchors.centerIn: parent
            text: root.face.text
            textFormat: Text.PlainText
            color: QelTheme.comp.badgeText
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
}
