pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.ExternalAuthorization

// Takes outside applications' authorization requests once the session is known; draws its
// content unchanged.
Item {
    default property alias content: holder.data
    ExternalAuthorizationLayerState {}
    Item { id: holder; anchors.fill: parent }
}
