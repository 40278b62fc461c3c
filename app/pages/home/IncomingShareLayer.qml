pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Home

// Asks for content shared into the app while signed in; draws its content unchanged.
Item {
    default property alias content: holder.data
    IncomingShareLayerState {}
    Item { id: holder; anchors.fill: parent }
}
