pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// The filled button of a form. While `busy` it shows a spinner instead of its label and is
// disabled; a disabled button (busy, or `enabled` false) has no press feedback.
Item {
    id: root
    property string label
    property bool busy: false
    readonly property bool active: enabled && !busy
    signal pressed()

    implicitWidth: 320
    implicitHeight: button.implicitHeight

    QelPressable {
        anchors.fill: parent
        feedbackOnly: root.active
        pressedScale: 0.976
        pressedOpacity: 0.88
        Button {
            id: button
            objectName: "submitButton"
            width: root.width
            height: root.height
            enabled: root.active
            text: root.busy ? "" : root.label
            onClicked: root.pressed()
            QelSpinner {
                objectName: "submitSpinner"
                anchors.centerIn: parent
                visible: root.busy
                running: root.busy
                size: 20
                strokeWidth: 2.2
                color: QelTheme.scheme.onPrimary
            }
        }
    }
}
