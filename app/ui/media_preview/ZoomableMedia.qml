pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Ui

// Zoom and pan for a picture: the wheel scales by e^(-d/200) about the pointer, a pinch about
// its centre, a double tap 2.5 times about the tapped point (or back); dragging pans only while
// zoomed and stops at the edges. `zoomed` tells the gallery to lock its pager.
Item {
    id: root
    default property alias content: holder.data
    property int quarterTurns: 0
    readonly property bool zoomed: zoom.zoomed
    readonly property alias zoom: zoom
    signal tapped()
    signal secondaryTapped(real x, real y)
    clip: true

    ZoomModel {
        id: zoom
        viewSize: Qt.size(root.width, root.height)
    }

    Item {
        id: holder
        objectName: "zoomContent"
        width: root.width
        height: root.height
        transform: Matrix4x4 { matrix: zoom.matrix }
    }

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        target: null
        onWheel: (event) => zoom.wheel(event.angleDelta.y, event.pixelDelta.y, point.position.x, point.position.y)
    }
    PinchHandler {
        id: pinch
        target: null
        property real last: 1
        onActiveChanged: last = 1
        onActiveScaleChanged: {
            zoom.pinch(activeScale / last, centroid.position.x, centroid.position.y)
            last = activeScale
        }
    }
    DragHandler {
        id: drag
        target: null
        enabled: zoom.zoomed
        property point last: Qt.point(0, 0)
        onActiveChanged: last = Qt.point(0, 0)
        onTranslationChanged: {
            zoom.pan(translation.x - last.x, translation.y - last.y)
            last = Qt.point(translation.x, translation.y)
        }
    }
    TapHandler {
        objectName: "zoomTap"
        onSingleTapped: root.tapped()
        onDoubleTapped: (eventPoint) => zoom.doubleTap(eventPoint.position.x, eventPoint.position.y, true)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => root.secondaryTapped(eventPoint.position.x, eventPoint.position.y)
    }
}
