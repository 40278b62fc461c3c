pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// The shell's frame: on a window at least `breakpoint` wide a side rail of the destinations
// beside the body; on a narrower one the body with the floating tab bar below it.
Item {
    id: root
    default property alias body: bodyHolder.data
    property var destinations: [] // QelDestination objects
    property int selectedIndex: 0
    property alias railLeading: railLeadingHolder.data
    property real breakpoint: 720
    property bool showBottomBar: true
    // The body runs on behind the tab bar.
    property bool extendBody: false
    // The system's text scale (the tab bar follows it up to 1.2).
    property real textScale: 1
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool wide: QelLayout.showsRail(windowWidth, breakpoint)
    readonly property int current: QelLayout.clampIndex(selectedIndex, destinations.length)
    signal select(int index)

    implicitWidth: 960
    implicitHeight: 640

    // The page colour shows where the body leaves room, around the floating tab bar.
    Rectangle {
        anchors.fill: parent
        color: QelTheme.comp.pageBackground
    }

    Item {
        id: rail
        objectName: "navigationRail"
        visible: root.wide
        width: root.wide ? 72 : 0
        height: parent.height
        QelShape {
            anchors.fill: parent
            continuous: false
            gradientKind: QelShape.Vertical
            gradientColors: [QelTheme.tokens.railGradient[0], QelTheme.tokens.railGradient[1]]
        }
        Rectangle {
            x: parent.width - width
            width: 0.6
            height: parent.height
            color: QelTheme.tokens.hairline
        }
        Column {
            width: parent.width
            topPadding: 12
            Item {
                id: railLeadingHolder
                width: parent.width
                height: childrenRect.height + (children.length > 0 ? 12 : 0)
                onChildrenChanged: {
                    for (let i = 0; i < children.length; ++i)
                        children[i].anchors.horizontalCenter = horizontalCenter
                }
            }
            Repeater {
                model: root.destinations
                Item {
                    id: cell
                    required property int index
                    required property QelDestination modelData
                    readonly property bool selected: index === root.current
                    // The badge as drawn, for whoever looks the destination up.
                    readonly property int count: modelData.count
                    readonly property bool dot: modelData.dot
                    objectName: modelData.objectName.length > 0 ? modelData.objectName : "railDestination" + index
                    width: 72
                    height: 32 + 2 * 4 + 16
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: selected
                    Accessible.onPressAction: root.select(cell.index)
                    ToolTip.visible: hover.hovered
                    ToolTip.text: modelData.label
                    ToolTip.delay: 500
                    QelShape {
                        objectName: "railIndicator"
                        visible: cell.selected
                        anchors.centerIn: parent
                        width: 56
                        height: 32
                        radius: 14
                        color: Qt.alpha(QelTheme.scheme.primary, QelTheme.tokens.dark ? 0.24 : 0.13)
                        borderColor: Qt.alpha(QelTheme.scheme.primary, QelTheme.tokens.dark ? 0.32 : 0.18)
                        borderWidth: 0.7
                    }
                    QelDestinationIcon {
                        anchors.centerIn: parent
                        destination: cell.modelData
                        selected: cell.selected
                        size: 25
                        tint: cell.selected ? QelTheme.scheme.primary : QelTheme.scheme.onSurfaceVariant
                    }
                    HoverHandler {
                        id: hover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: {
                            QelTheme.hapticSelection(cell)
                            root.select(cell.index)
                        }
                    }
                }
            }
        }
    }

    Item {
        id: bodyHolder
        x: rail.width
        width: root.width - rail.width
        height: root.height - (tabBar.visible && !root.extendBody ? tabBar.height : 0)
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].anchors.fill = bodyHolder
        }
    }

    QelTabBar {
        id: tabBar
        objectName: "tabBar"
        visible: !root.wide && root.showBottomBar
        y: root.height - height
        width: root.width
        destinations: root.destinations
        selectedIndex: root.current
        textScale: root.textScale
        onSelect: index => root.select(index)
    }
}
