pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.BusyIndicator {
    id: control
    implicitWidth: 32
    implicitHeight: 32
    contentItem: QelSpinner {
        size: Math.min(control.width, control.height)
        running: control.running
        color: QelTheme.scheme.primary
    }
}
