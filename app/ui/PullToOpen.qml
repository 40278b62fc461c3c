pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// Pulling the scroll view down past its top shows a hint strip; releasing it past 72 opens
// something else (`openRequested`). Disabled, nothing reacts and the list keeps its own
// overscroll.
Item {
    id: root
    default property alias content: body.data
    // The scroll view directly below (the one whose overscroll counts).
    property Flickable flickable: null
    property string pullText
    property string releaseText
    property alias pullEnabled: pull.enabled
    readonly property alias state: pull
    signal openRequested()

    PullToOpenState {
        id: pull
        onOpened: root.openRequested()
        onThresholdCrossed: QelTheme.hapticSelection(root)
    }

    // The view's own overshoot stays off while the strip takes the pull.
    Binding {
        target: root.flickable
        when: root.flickable !== null && pull.enabled
        property: "boundsMovement"
        value: Flickable.StopAtBounds
    }
    Connections {
        target: root.flickable
        enabled: pull.enabled
        property real lastOvershoot: 0
        property real lastY: 0
        function onDraggingVerticallyChanged() {
            if (root.flickable.draggingVertically) {
                lastOvershoot = root.flickable.verticalOvershoot
                lastY = root.flickable.contentY
                pull.dragStarted()
            } else {
                pull.scrollEnded()
            }
        }
        function onVerticalOvershootChanged() {
            if (!root.flickable.draggingVertically)
                return
            const o = root.flickable.verticalOvershoot
            pull.overscrolled(o - lastOvershoot, root.flickable.atYBeginning)
            lastOvershoot = o
        }
        function onContentYChanged() {
            if (!root.flickable.draggingVertically)
                return
            const y = root.flickable.contentY
            pull.scrolled(y - lastY)
            lastY = y
        }
    }
    // Above everything and never accepting: it sees every pointer while the list scrolls.
    Item {
        anchors.fill: parent
        z: 10
        PointHandler {
            id: pointer
            property int tracked: -1
            acceptedDevices: PointerDevice.AllDevices
            onActiveChanged: {
                if (active) {
                    tracked = point.id
                    pull.pointerDown(tracked)
                } else if (tracked >= 0) {
                    pull.pointerUp(tracked)
                    tracked = -1
                }
            }
            onCanceled: {
                if (tracked < 0)
                    return
                pull.pointerCancel(tracked)
                tracked = -1
            }
        }
    }
    Item {
        id: strip
        objectName: "pullStrip"
        width: root.width
        height: pull.pull
        clip: true
        Row {
            anchors.centerIn: parent
            opacity: pull.progress
            spacing: 4
            Text {
                objectName: "pullArrow"
                anchors.verticalCenter: parent.verticalCenter
                text: "↓"
                font.pixelSize: 18
                color: Design.tones.inkSecondary
                rotation: pull.past ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: QelTheme.motion.duration(150) } }
            }
            Text {
                objectName: "pullText"
                anchors.verticalCenter: parent.verticalCenter
                text: pull.past ? root.releaseText : root.pullText
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
    }
    Item {
        id: body
        y: pull.pull
        width: root.width
        height: root.height
    }
}
