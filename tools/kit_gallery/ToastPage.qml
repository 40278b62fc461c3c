import QtQuick
import Velmora.Kit

GalleryBackdrop {
    // The toast lasts two seconds: long enough for the light and the dark still.
    function open() { QelOverlays.showToast("已复制到剪贴板 Copied to the clipboard, paste it into any conversation") }
    Component.onCompleted: open()
}
