pragma ComponentBehavior: Bound
import QtQuick

// The layer of minimised in-app web pages. No page of this app opens one, so it shows only its
// content and takes no input of its own.
Item {
    default property alias content: holder.data
    Item { id: holder; anchors.fill: parent }
}
