import QtQuick
import Velmora.Kit

// The product mark in the rail's header while no user is known: the brand tile with its bars.
QelShape {
    id: root
    property real size: 40
    width: size
    height: size
    radius: size * 0.3
    gradientColors: [QelTheme.scheme.primary, Qt.tint(QelTheme.scheme.primary, Qt.alpha(QelTheme.scheme.secondary, 0.55))]
    Row {
        anchors.centerIn: parent
        spacing: root.size * 0.07
        Repeater {
            model: [0.55, 1.0, 0.75, 0.4]
            Rectangle {
                required property real modelData
                anchors.verticalCenter: parent.verticalCenter
                width: root.size * 0.07
                height: root.size * 0.5 * modelData
                radius: width / 2
                color: QelTheme.scheme.onPrimary
            }
        }
    }
}
