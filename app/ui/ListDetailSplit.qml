import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// The list pane (at the remembered width), a hairline, and the detail pane; the strip over
// the divider drags, double-clicks and takes arrow keys to change the width.
Item {
    id: root
    property Component list: null
    property Component detail: null
    readonly property alias state: split

    ListDetailSplitState {
        id: split
        availableWidth: root.width
    }

    Item {
        id: listPane
        objectName: "desktop-list-pane"
        width: split.width
        height: root.height
        clip: true
        Loader { anchors.fill: parent; sourceComponent: root.list }
    }
    Rectangle {
        objectName: "desktop-split-divider"
        x: split.width
        width: 0.5
        height: root.height
        color: QelTheme.comp.divider
    }
    Item {
        objectName: "desktop-detail-pane"
        x: split.width + 0.5
        width: Math.max(0, root.width - x)
        height: root.height
        clip: true
        Loader { anchors.fill: parent; sourceComponent: root.detail }
    }

    Item {
        id: handle
        objectName: "desktop-list-divider"
        x: split.width - 4
        width: 8.5
        height: root.height
        activeFocusOnTab: true
        onActiveFocusChanged: split.focused = activeFocus

        Accessible.role: Accessible.Slider
        Accessible.name: L10n.pick("列表宽度", "List width")
        Accessible.description: split.accessibleValue
        Accessible.onIncreaseAction: split.increase()
        Accessible.onDecreaseAction: split.decrease()

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: split.handleActive ? 2 : 0.5
            height: parent.height
            color: split.handleActive ? Qt.alpha(QelTheme.scheme.primary, 0.7) : "transparent"
        }
        HoverHandler {
            cursorShape: Qt.SizeHorCursor
            onHoveredChanged: split.hovered = hovered
        }
        DragHandler {
            id: drag
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            dragThreshold: 0
            property real last: 0
            property bool cancelled: false
            // A cancelled drag (the pointer taken by something else) ends inactive first and
            // reports the cancel right after: the end waits for it, so nothing is stored.
            function finish() {
                if (drag.cancelled)
                    split.dragCancel()
                else
                    split.dragEnd()
            }
            onActiveChanged: {
                if (active) {
                    cancelled = false
                    last = centroid.scenePosition.x
                    split.dragStart()
                } else {
                    Qt.callLater(drag.finish)
                }
            }
            onCentroidChanged: {
                if (!active)
                    return
                const x = centroid.scenePosition.x
                split.dragUpdate(x - last)
                last = x
            }
            // Also reported for a plain release here; only a point still down was taken away.
            onCanceled: point => { if (point.state !== 8 /* released */) drag.cancelled = true }
        }
        TapHandler {
            onDoubleTapped: split.doubleClicked()
        }
        Keys.onPressed: event => { event.accepted = split.keyPressed(event.key) }
        ToolTip.visible: split.hovered && !split.dragging
        ToolTip.delay: 600
        ToolTip.text: L10n.pick("拖动调整宽度，双击恢复默认", "Drag to resize, double-click to reset")
    }
}
