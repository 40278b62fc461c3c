pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A row that a horizontal drag toward the start side slides open to reveal its actions at the
// end side. Without actions it is its content alone, with no gestures. Where the row stands and
// when it opens or closes is decided by QelSwipeActionsState; this view only draws and animates.
Item {
    id: root
    default property alias content: contentHolder.data
    property list<QelSwipeAction> actions
    readonly property alias swipeState: swipe
    readonly property bool open: swipe.open

    implicitWidth: contentHolder.childrenRect.width
    implicitHeight: contentHolder.childrenRect.height
    clip: true

    QelSwipeActionsState {
        id: swipe
        hasActions: root.actions.length > 0
        actionsWidth: cells.width
        rightToLeft: root.LayoutMirroring.enabled
    }

    // The cells sit at the end side; laid out for measuring but not painted while closed.
    Row {
        id: cells
        objectName: "swipeCells"
        visible: swipe.offset !== 0
        x: swipe.rightToLeft ? 0 : root.width - width
        height: root.height
        Repeater {
            model: root.actions
            Rectangle {
                id: cell
                required property int index
                required property QelSwipeAction modelData
                objectName: "swipeAction" + index
                // At least 68 wide; the padding is 14 on each side of the icon and label.
                width: Math.max(68, Math.max(glyph.implicitWidth, label.implicitWidth) + 28)
                height: Math.max(44, root.height)
                color: cell.modelData.destructive ? QelTheme.tokens.danger : QelInk.tertiary
                Rectangle {
                    anchors.fill: parent
                    visible: cellTap.pressed
                    color: Qt.rgba(1, 1, 1, 0.16)
                }
                Column {
                    id: column
                    anchors.centerIn: parent
                    spacing: 3
                    Text {
                        id: glyph
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: cell.modelData.icon.length > 0
                        text: cell.modelData.icon
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 20
                    }
                    Text {
                        id: label
                        width: Math.min(implicitWidth, cell.width - 28)
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
                TapHandler {
                    id: cellTap
                    onTapped: {
                        swipe.close()
                        cell.modelData.triggered()
                    }
                }
            }
        }
    }

    Item {
        id: contentHolder
        x: swipe.offset
        width: root.width
        height: root.height
        // The row takes the full width; its height stays its own.
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(() => contentHolder.width)
        }
    }
    // While the row is not closed, a tap on its shifted content only closes it.
    MouseArea {
        objectName: "swipeShield"
        x: contentHolder.x
        width: root.width
        height: root.height
        visible: swipe.offset !== 0
        onClicked: swipe.close()
    }

    DragHandler {
        id: dragger
        enabled: swipe.hasActions
        target: null
        yAxis.enabled: false
        property real last: 0
        property real speed: 0
        onActiveChanged: {
            if (active) {
                snap.stop()
                last = 0
                speed = 0
            } else {
                swipe.drop(speed)
            }
        }
        onTranslationChanged: {
            if (!active)
                return
            swipe.drag(translation.x - last)
            last = translation.x
            speed = centroid.velocity.x
        }
    }
    NumberAnimation {
        id: snap
        target: swipe
        property: "offset"
        duration: QelTheme.motion.duration(240)
        easing.type: Easing.OutCubic
    }
    Connections {
        target: swipe
        function onSnapRequested() {
            snap.stop()
            snap.from = swipe.offset
            snap.to = swipe.target
            if (snap.duration > 0)
                snap.start()
            else
                swipe.offset = swipe.target
        }
    }
}
