pragma ComponentBehavior: Bound
import QtQuick

// New-device sign-ins are approved on a signed-in phone; on the desktop this layer only draws
// its content, and asks the service nothing.
Item {
    default property alias content: holder.data
    Item { id: holder; anchors.fill: parent }
}
