import QtQuick
import Velmora.Ui

Item {
    width: parent ? parent.width : 900
    height: backdrop.height
    GalleryBackdrop { id: backdrop; width: parent.width }
    UiHost {}
    // After the host has attached.
    Component.onCompleted: Qt.callLater(() => Views.showRegionPicker("440000", "440300", "440305"))
}
