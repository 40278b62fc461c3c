pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A spinner in the middle of the available space.
Item {
    implicitWidth: 64
    implicitHeight: 64
    QelSpinner {
        objectName: "loadingSpinner"
        anchors.centerIn: parent
        size: 32
        strokeWidth: 3
    }
}
