pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A community photo while its bytes load: the muted box with a small spinner.
Rectangle {
    objectName: "photoLoading"
    color: QelTheme.scheme.surfaceContainerLow
    QelSpinner {
        anchors.centerIn: parent
        size: 20
        strokeWidth: 2
    }
}
