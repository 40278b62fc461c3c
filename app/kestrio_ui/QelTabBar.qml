pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The floating pill of tabs at the bottom of a narrow window. The highlighted tab is the
// selected index clamped to the destinations; a tap plays the selection haptic, then `select`.
Item {
    id: root
    property var destinations: [] // QelDestination objects
    property int selectedIndex: 0
    // The system's text scale; the labels follow it up to 1.2.
    property real textScale: 1
    readonly property int current: QelLayout.clampIndex(selectedIndex, destinations.length)
    readonly property real labelScale: QelLayout.tabLabelScale(textScale)
    signal select(int index)

    implicitWidth: 460
    implicitHeight: 60 + 10

    Item {
        id: pill
        objectName: "tabBarPill"
        width: Math.min(460, root.width - 36)
        height: 60
        x: (root.width - width) / 2
        QelShadow {
            anchors.fill: parent
            continuous: false
            radius: height / 2
            shadows: QelTheme.tokens.overlayShadow
        }
        QelShape {
            objectName: "tabBarFill"
            anchors.fill: parent
            continuous: false
            radius: height / 2
            color: QelTheme.scheme.surface
            gradientKind: QelShape.Vertical
            gradientColors: QelTheme.tokens.solid ? [] : QelTheme.tokens.tabBarGradient
            borderColor: QelTheme.tokens.tabBarBorder
            borderWidth: 0.9
        }
        Item {
            id: strip
            anchors.fill: parent
            anchors.margins: 4
            readonly property real cell: root.destinations.length > 0 ? width / root.destinations.length : 0
            QelShape {
                objectName: "tabIndicator"
                visible: root.destinations.length > 0
                x: root.current * strip.cell
                width: strip.cell
                height: strip.height
                continuous: false
                radius: height / 2
                gradientKind: QelShape.Vertical
                gradientColors: QelTheme.tokens.dark
                                ? [Qt.alpha(QelTheme.scheme.primary, 0.28), Qt.alpha(QelTheme.scheme.primary, 0.16)]
                                : [Qt.alpha(QelTheme.scheme.primary, 0.14), Qt.alpha(QelTheme.scheme.primary, 0.08)]
                borderColor: Qt.alpha(QelTheme.scheme.primary, QelTheme.tokens.dark ? 0.32 : 0.18)
                borderWidth: 0.7
                Behavior on x { NumberAnimation { duration: QelTheme.motion.duration(240); easing.type: Easing.OutCubic } }
            }
            Repeater {
                model: root.destinations
                Item {
                    id: tab
                    required property int index
                    required property QelDestination modelData
                    readonly property bool selected: index === root.current
                    readonly property color tint: selected ? QelTheme.scheme.primary : QelTheme.scheme.onSurfaceVariant
                    // The badge as drawn, for whoever looks the tab up.
                    readonly property int count: modelData.count
                    readonly property bool dot: modelData.dot
                    objectName: modelData.objectName.length > 0 ? modelData.objectName : "tab" + index
                    x: index * strip.cell
                    width: strip.cell
                    height: strip.height
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: selected
                    Accessible.onPressAction: root.select(tab.index)
                    Column {
                        anchors.centerIn: parent
                        spacing: 2
                        QelDestinationIcon {
                            objectName: "tabIcon"
                            anchors.horizontalCenter: parent.horizontalCenter
                            destination: tab.modelData
                            selected: tab.selected
                            size: 24
                            tint: tab.tint
                            scale: tab.selected && !QelTheme.motion.reduced ? 1.08 : 1.0
                            Behavior on scale { NumberAnimation { duration: QelTheme.motion.duration(220); easing.type: Easing.OutBack } }
                        }
                        Text {
                            objectName: "tabLabel"
                            width: Math.min(implicitWidth, tab.width - 8)
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tab.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Math.round(11 * root.labelScale)
                            font.weight: tab.selected ? Font.Bold : Font.Medium
                            font.letterSpacing: -0.1
                            lineHeight: 1.15
                            color: tab.tint
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler {
                        onTapped: {
                            QelTheme.hapticSelection(tab)
                            root.select(tab.index)
                        }
                    }
                }
            }
        }
    }
}
