pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n

// A community photo whose preview cannot be had: a button that opens the full photo.
Rectangle {
    id: root
    signal opened()
    objectName: "photoError"
    color: QelTheme.scheme.surfaceContainerLow
    Behavior on color { ColorAnimation { duration: QelTheme.motion.duration(200) } }
    ToolButton {
        id: retry
        objectName: "photoRetry"
        anchors.centerIn: parent
        text: "⊘"
        font.pixelSize: 22
        ToolTip.visible: retry.hovered
        ToolTip.text: L10n.pick("预览暂不可用，点击查看图片", "Preview unavailable. Open photo")
        Accessible.name: ToolTip.text
        onClicked: root.opened()
    }
}
