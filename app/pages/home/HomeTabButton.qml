import QtQuick
import QtQuick.Controls
import Velmora.Kit

// One destination of the home shell's rail or bottom bar: its glyph with the badge, and in
// the bar its label (the rail shows the label as a tooltip).
Item {
    id: root
    required property int index
    required property string name
    required property string label
    required property int count
    required property bool dot
    property bool selected: false
    property bool rail: false
    signal chosen(int index)

    objectName: "homeTab-" + name
    implicitWidth: rail ? 72 : 64
    implicitHeight: rail ? 56 : QelTheme.comp.navBarHeight

    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.checked: selected
    Accessible.onPressAction: root.chosen(root.index)

    QelShape {
        anchors.centerIn: glyph
        width: root.rail ? 48 : 56
        height: root.rail ? 40 : 30
        radius: height / 2
        continuous: false
        color: QelTheme.comp.navIndicator
        opacity: root.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: QelTheme.motion.duration(160) } }
    }
    QelBadge {
        id: glyph
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.rail ? (parent.height - height) / 2 : 9
        width: icon.width
        height: icon.height
        count: root.count > 0 ? root.count : undefined
        dot: root.dot
        HomeTabIcon {
            id: icon
            name: root.name
            selected: root.selected
            size: root.rail ? QelTheme.comp.railIconSize : 24
            color: root.rail ? (root.selected ? QelTheme.comp.railSelectedIcon : QelTheme.comp.railIcon)
                             : (root.selected ? QelTheme.scheme.primary : QelTheme.tokens.inkSecondary)
        }
    }
    Text {
        visible: !root.rail
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: glyph.bottom
        anchors.topMargin: 5
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.comp.navLabel.size
        font.weight: root.selected ? Font.DemiBold : Font.Normal
        color: root.selected ? QelTheme.scheme.primary : QelTheme.tokens.inkSecondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.chosen(root.index)
    }
    ToolTip.visible: rail && area.containsMouse
    ToolTip.text: label
    ToolTip.delay: 500
}
