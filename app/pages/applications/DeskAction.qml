pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// The bottom bar of a form: one full-width filled button, at most 760 wide and centred; without
// an action the button is disabled.
Rectangle {
    id: root
    property string label
    property bool hasAction: true
    signal pressed()
    color: QelTheme.scheme.surface
    implicitHeight: button.implicitHeight + 24

    Button {
        id: button
        objectName: "deskAction"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 760)
        highlighted: true
        enabled: root.hasAction
        text: root.label
        onClicked: root.pressed()
    }
}
