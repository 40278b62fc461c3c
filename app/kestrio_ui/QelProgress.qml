pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Linear progress with round ends; value < 0 (the default) is indeterminate.
Item {
    id: root
    property real value: -1
    property color color: QelTheme.scheme.primary
    property color trackColor: QelInk.tertiary
    property real barHeight: 3
    readonly property bool indeterminate: value < 0
    implicitWidth: 200
    implicitHeight: barHeight

    QelShape {
        anchors.fill: parent
        continuous: false
        radius: height / 2
        color: root.trackColor
    }
    Item {
        anchors.fill: parent
        clip: true
        QelShape {
            id: bar
            height: parent.height
            width: root.indeterminate ? parent.width * 0.3 : Math.max(0, Math.min(1, root.value)) * parent.width
            continuous: false
            radius: height / 2
            color: root.color
            NumberAnimation on x {
                running: root.indeterminate && root.visible && QelTheme.motion.duration(1200) > 0
                from: -bar.width; to: root.width
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
}
