import QtQuick
import Velmora.Ui

Item {
    width: parent ? parent.width : 900
    height: backdrop.height
    GalleryBackdrop { id: backdrop; width: parent.width }
    UiHost {}
    // After the host has attached.
    Component.onCompleted: Qt.callLater(() => Views.showPromptDialog("修改备注 Edit the note", "最多 40 个字 Up to 40 characters", "  周末徒步群  "))
}
