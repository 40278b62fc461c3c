pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Ui
import Velmora.Pages.Community

// The photos of a post being written: one rounded tile per photo with its remove button, then
// the add tile while fewer than six are attached. Three tiles fit a row of the card.
Flow {
    id: root
    objectName: "community-compose-photos"
    property CommunityComposeState compose
    readonly property real side: Math.max(72, Math.min(128, (width - 16) / 3))
    spacing: 8

    Repeater {
        model: root.compose ? root.compose.photos : []
        delegate: Item {
            id: tile
            required property composePhoto modelData
            required property int index
            objectName: "community-compose-photo-" + tile.index
            width: root.side
            height: root.side
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: QelTheme.scheme.surfaceContainerLow
                PhotoBytesImage {
                    visible: tile.modelData.local
                    anchors.fill: parent
                    radius: 12
                    bytes: tile.modelData.bytes
                }
                CommunityPhoto {
                    visible: !tile.modelData.local
                    anchors.fill: parent
                    radius: 12
                    post: tile.modelData.postId
                    revision: tile.modelData.revision
                    image: tile.modelData.imageId
                }
            }
            RoundButton {
                objectName: "community-compose-remove-" + tile.index
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 4
                width: 24
                height: 24
                padding: 0
                enabled: !(root.compose && root.compose.locked)
                text: "✕"
                font.pixelSize: 11
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("移除图片", "Remove photo")
                Accessible.name: ToolTip.text
                onClicked: root.compose.removePhoto(tile.modelData.imageId)
            }
        }
    }

    AbstractButton {
        id: add
        objectName: "community-compose-add-photo"
        visible: root.compose !== null && root.compose.showAddTile
        enabled: !(root.compose && root.compose.locked)
        width: root.side
        height: root.side
        Accessible.name: L10n.pick("添加图片", "Add photos")
        onClicked: root.compose.pick()
        background: Rectangle {
            radius: 12
            color: QelTheme.scheme.surfaceContainerLow
            border.width: 1
            border.color: QelTheme.tokens.hairline
        }
        contentItem: Column {
            spacing: 4
            topPadding: (add.height - 60) / 2
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "＋"
                font.pixelSize: 22
                color: VD.Design.tones.inkSecondary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.pick("添加图片", "Add photos")
                font.pixelSize: 12
                color: VD.Design.tones.inkSecondary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                text: root.compose ? root.compose.addCountText : ""
                font.pixelSize: 11
                color: VD.Design.tones.inkSecondary
            }
        }
    }
}
