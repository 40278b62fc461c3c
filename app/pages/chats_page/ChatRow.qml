import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Pages.Chats

// One row of the chat list: the swipe actions around the room or notices tile, on the rows'
// shared rounded card, with its divider.
Item {
    id: row
    required property int index
    required property real rowId
    required property bool notice
    required property string title
    required property string time
    required property string avatarKind
    required property string avatarUrl
    required property real avatarSeed
    required property var faces
    required property int badge
    required property string badgeText
    required property string mark
    required property int delivery
    required property string text
    required property int receipt
    required property bool muted
    required property bool pinned
    required property bool selected
    property ChatListState listState
    property bool wide: true
    property bool last: false
    signal menuRequested(real id, Item item, real x, real y)

    objectName: "chat-row-" + rowId
    readonly property bool highlighted: wide && selected
    readonly property real radiusTop: highlighted ? 14 : index === 0 ? 16 : 0
    readonly property real radiusBottom: highlighted ? 14 : last ? 16 : 0
    readonly property var swipes: badge >= 0 && listState ? listState.swipeEntries(rowId) : []

    QelSwipeActions {
        id: swipe
        x: row.wide ? 8 : 10
        width: row.width - 2 * x
        height: row.height
        actions: row.notice ? [deleteAction] : [readAction, hideAction, deleteAction]

        QelSwipeAction {
            id: readAction
            label: row.swipes.length > 0 ? row.swipes[0].label : ""
            icon: row.swipes.length > 0 ? row.swipes[0].icon : ""
            onTriggered: row.listState.runAction(row.rowId, row.swipes[0].value)
        }
        QelSwipeAction {
            id: hideAction
            label: row.swipes.length > 1 ? row.swipes[1].label : ""
            icon: row.swipes.length > 1 ? row.swipes[1].icon : ""
            onTriggered: row.listState.runAction(row.rowId, row.swipes[1].value)
        }
        QelSwipeAction {
            id: deleteAction
            label: row.swipes.length > 0 ? row.swipes[row.swipes.length - 1].label : ""
            icon: "✕"
            destructive: true
            onTriggered: row.listState.runAction(row.rowId, row.swipes[row.swipes.length - 1].value)
        }

        Item {
            width: swipe.width
            height: swipe.height
            // Corners: only the card's outer ones are round (Rectangle has one radius, so
            // the square side is pushed outside the clip).
            Item {
                anchors.fill: parent
                clip: row.radiusTop !== row.radiusBottom
                Rectangle {
                    readonly property bool split: row.radiusTop !== row.radiusBottom
                    radius: Math.max(row.radiusTop, row.radiusBottom)
                    y: split && row.radiusTop === 0 ? -radius : 0
                    width: parent.width
                    height: parent.height + (split ? radius : 0)
                    color: row.highlighted ? QelTheme.scheme.secondaryContainer
                         : row.pinned ? Design.tones.accentSoft : QelTheme.scheme.surface
                    Behavior on color { ColorAnimation { duration: QelTheme.motion.duration(200) } }
                }
            }
            Loader {
                anchors.fill: parent
                sourceComponent: row.notice ? noticeTile : roomTile
            }
            Rectangle {
                visible: !row.last && !row.highlighted
                x: 76
                width: parent.width - 76 - 12
                height: 0.5
                anchors.bottom: parent.bottom
                color: Qt.alpha(QelTheme.scheme.outlineVariant, 0.45)
            }
            MouseArea {
                id: area
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                pressAndHoldInterval: 500
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        row.menuRequested(row.rowId, area, mouse.x, mouse.y)
                    else
                        row.listState.openRow(row.rowId)
                }
                onPressAndHold: mouse => {
                    if (mouse.button === Qt.LeftButton)
                        row.listState.openSheet(row.rowId)
                }
            }
        }
    }

    Component {
        id: roomTile
        RoomTile {
            title: row.title
            time: row.time
            avatarKind: row.avatarKind
            avatarUrl: row.avatarUrl
            avatarSeed: row.avatarSeed
            faces: row.faces
            badge: row.badge
            badgeText: row.badgeText
            mark: row.mark
            delivery: row.delivery
            text: row.text
            receipt: row.receipt
            muted: row.muted
        }
    }
    Component {
        id: noticeTile
        NoticeTile {
            title: row.title
            time: row.time
            badgeText: row.badgeText
            text: row.text
        }
    }
}
