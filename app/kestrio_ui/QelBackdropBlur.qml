pragma ComponentBehavior: Bound
import QtQuick

// Glass surfaces are flat translucent fills: no backdrop filter is applied.
Item {
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item { id: holder; anchors.fill: parent }
}
