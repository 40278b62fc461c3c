pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Press feedback around its content: scales and dims while pressed. With feedbackOnly the
// content keeps handling its own taps.
Item {
    id: root
    default property alias content: holder.data
    property bool feedbackOnly: false
    property bool tappable: false
    property real pressedScale: 0.97
    property real pressedOpacity: 0.88
    property bool haptic: false
    readonly property bool interactive: feedbackOnly || tappable
    readonly property bool pressed: interactive && (feedbackOnly ? watcher.active : tapper.pressed)
    signal tapped()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: root.pressed && !QelTheme.motion.reduced ? root.pressedScale : 1.0
        opacity: root.pressed ? root.pressedOpacity : 1.0
        Behavior on scale {
            NumberAnimation {
                duration: QelTheme.motion.duration(root.pressed ? 95 : 220)
                easing.type: root.pressed ? Easing.OutCubic : Easing.OutBack
            }
        }
        Behavior on opacity { NumberAnimation { duration: QelTheme.motion.duration(95) } }
    }
    // Sees presses without taking them from the content: above it, so it is reached before a
    // content that accepts the press, and only ever a passive grabber.
    Item {
        anchors.fill: parent
        z: 1
        PointHandler {
            id: watcher
            enabled: root.feedbackOnly
        }
    }
    TapHandler {
        id: tapper
        enabled: root.interactive && !root.feedbackOnly
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            if (root.haptic)
                QelTheme.hapticSelection(root)
            root.tapped()
        }
    }
}
