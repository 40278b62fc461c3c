pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Velmora.Kit
import Velmora.Pages.Calls

// Around all app content: the running call above every page, as the call screen, the
// minimised bubble or the share bar that fills the window while the user shares. The entry
// hangs in the window's overlay, so pushed pages stay beneath it.
Item {
    id: layer
    default property alias content: holder.data
    // The call screen or the share bar covers the app.
    readonly property bool covering: layerState.mode === CallLayerState.Screen
                                     || layerState.mode === CallLayerState.ShareBar

    CallLayerState {
        id: layerState
        foreground: layer.Window.window !== null && layer.Window.window.visible
                    && layer.Window.window.visibility !== Window.Minimized
    }

    Item {
        id: holder
        anchors.fill: parent
        enabled: !layer.covering
    }

    // The full entry: the call screen in a navigator of its own (what it opens stacks inside
    // the layer, and back pops that first), or the share bar. Made anew for each mode.
    Popup {
        id: entry
        objectName: "callLayerEntry"
        parent: Overlay.overlay
        visible: layer.covering && parent !== null
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: false
        focus: true
        closePolicy: Popup.NoAutoClose
        background: Rectangle { color: "#16151C" }

        contentItem: Item {
            // Nothing beneath sees a press on the call.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
            Repeater {
                model: layerState.mode === CallLayerState.Screen ? 1 : 0
                // The call's own navigator: what the screen opens (the source picker, the quality
                // sheets) are popups stacked above it inside the layer; back closes them first.
                FocusScope {
                    id: navigator
                    objectName: "callNavigator"
                    width: entry.width
                    height: entry.height
                    focus: true
                    CallScreen {
                        anchors.fill: parent
                        focus: true
                        textScale: layerState.textScale
                        onMinimise: layerState.setMinimised(true)
                    }
                }
            }
            Repeater {
                model: layerState.mode === CallLayerState.ShareBar ? 1 : 0
                ShareBar {
                    width: entry.width
                    height: entry.height
                }
            }
            // The app's toast shows above the call too.
            QelToast {}
        }
    }

    Popup {
        id: pill
        objectName: "callBubbleEntry"
        parent: Overlay.overlay
        visible: layerState.mode === CallLayerState.Bubble && parent !== null
        x: (parent ? parent.width : 0) - width - 16
        y: 12
        padding: 0
        modal: false
        closePolicy: Popup.NoAutoClose
        background: Item {}
        contentItem: CallBubble {
            video: layerState.video
            text: layerState.bubbleText
            startedAt: layerState.clockStartedAt
            textScale: layerState.textScale
            onTapped: layerState.setMinimised(false)
        }
    }
}
