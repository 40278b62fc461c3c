pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Pull to refresh around a scroll view: pulling the list down past its top far enough and
// letting go asks for a refresh; the indicator spins until the host sets `refreshing` back to
// false. Only the scroll view placed directly inside counts.
Item {
    id: root
    default property Flickable flickable
    property bool refreshing: false
    signal refreshRequested()

    // How far the list is pulled past its top.
    readonly property real pull: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0
    readonly property bool armed: QelLayout.refreshArmed(pull, height)

    onFlickableChanged: if (flickable) {
        flickable.parent = root
        flickable.anchors.fill = root
    }

    Connections {
        target: root.flickable
        function onDraggingChanged() {
            if (root.flickable && !root.flickable.dragging && root.armed && !root.refreshing) {
                root.refreshing = true
                root.refreshRequested()
            }
        }
    }

    // The indicator: a disc on the surface token, riding with the pull and resting 40 below the
    // top while a refresh runs.
    QelShape {
        id: indicator
        objectName: "refreshIndicator"
        z: 1
        width: 40
        height: 40
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.refreshing || root.pull > 0
        y: root.refreshing ? 40 - height / 2 : Math.min(root.pull, 80) - height
        continuous: false
        radius: width / 2
        color: QelTheme.tokens.surface
        borderColor: QelTheme.tokens.hairline
        borderWidth: 0.6
        QelSpinner {
            anchors.centerIn: parent
            size: 22
            strokeWidth: 2.5
            color: QelTheme.scheme.primary
            running: root.refreshing
            value: root.refreshing ? -1 : Math.min(1, root.pull / Math.max(1, root.height * 0.25))
        }
    }
}
