pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Over a picture or video while it uploads: a dark layer and the upload's ring.
Rectangle {
    id: veil
    property real progress: -1
    objectName: "uploadVeil"
    visible: progress >= 0
    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.38)
    QelSpinner {
        anchors.centerIn: parent
        size: 36
        strokeWidth: 3
        color: "white"
        value: Math.max(0, veil.progress)
    }
}
