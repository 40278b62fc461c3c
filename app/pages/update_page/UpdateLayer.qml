pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Velmora.Kit
import Velmora.Pages.Update

// Around the app content: the automatic update checks while the app is in front, and the
// banner at the top when a release is found or its download has finished.
Item {
    id: layer
    default property alias content: holder.data

    UpdateLayerState {
        id: layerState
        foreground: layer.Window.window === null
                    || (layer.Window.window.visible && layer.Window.window.visibility !== Window.Minimized)
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Item {
        id: slot
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(440, parent.width - 24)
        height: banner.height + 8
        clip: false
        z: 700

        UpdateBanner {
            id: banner
            objectName: "updateBanner"
            width: parent.width
            readonly property bool wanted: layerState.banner !== 0 && !layerState.inCall
            y: wanted ? 8 : -height * 1.2
            opacity: wanted ? 1 : 0
            visible: opacity > 0
            title: layerState.bannerTitle
            subtitle: layerState.bannerSubtitle
            onOpen: layerState.open()
            onDismiss: layerState.close()
            Behavior on y { NumberAnimation { duration: QelTheme.motion.duration(260); easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: QelTheme.motion.duration(260) } }
        }
    }
}
