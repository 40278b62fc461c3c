pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.Dialog {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 24
    topPadding: 12
    anchors.centerIn: parent
    background: QelShape {
        radius: QelTheme.comp.dialogRadius
        color: QelTheme.comp.dialogFill
        borderColor: QelTheme.comp.dialogBorder
        borderWidth: QelTheme.comp.dialogBorderWidth
    }
    header: Text {
        text: control.title
        textFormat: Text.PlainText
        visible: control.title
        padding: 24
        bottomPadding: 0
        font.pixelSize: QelTheme.comp.dialogTitle.size
        font.weight: QelTheme.comp.dialogTitle.weight
        color: QelTheme.tokens.ink
        elide: Text.ElideRight
    }
    footer: DialogButtonBox { visible: count > 0 }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.36) }
    T.Overlay.modeless: Rectangle { color: "transparent" }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: QelTheme.motion.duration(240) }
        NumberAnimation { property: "scale"; from: 0.92; to: 1; duration: QelTheme.motion.duration(240); easing.type: Easing.OutBack }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: QelTheme.motion.duration(160) }
    }
}
