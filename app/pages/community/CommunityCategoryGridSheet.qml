pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Pages.Community

// Every category as tiles; a tile closes the sheet with its id, Close without a value.
Item {
    id: root
    objectName: "communityCategorySheet"
    // Set by the sheet that holds this view.
    property var sheet: null
    // {categories}: feedOption values (code: the id as text, label, selected).
    property var options: ({})
    readonly property real innerWidth: width - 32
    implicitWidth: 560
    implicitHeight: head.height + tiles.implicitHeight + 20

    CommunityLook { id: look }

    Item {
        id: head
        width: parent.width
        height: 56
        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("选择分类", "Choose category")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        ToolButton {
            objectName: "communitySheetClose"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("关闭", "Close")
            Accessible.name: ToolTip.text
            onClicked: if (root.sheet) root.sheet.finish(undefined)
            QelIcon {
                anchors.centerIn: parent
                glyph: QelIcon.Close
                size: 20
                color: QelTheme.tokens.ink
            }
        }
    }
    Item {
        anchors.top: head.bottom
        x: 16
        width: root.innerWidth
        Flow {
            id: tiles
            width: parent.width
            spacing: 10
            Repeater {
                model: root.options.categories || []
                AbstractButton {
                    id: tile
                    required property feedOption modelData
                    readonly property double categoryId: Number(tile.modelData.code)
                    readonly property string accent: look.categoryAccent(tile.categoryId, tile.modelData.label)
                    readonly property qelTonePair pair: tile.accent.length > 0 ? VD.Design.accent(tile.accent)
                                                                       : VD.Design.seeded(tile.categoryId)
                    objectName: "community-sheet-category-" + tile.categoryId
                    width: look.sheetTileWidth(root.innerWidth)
                    padding: 0
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 11
                    bottomPadding: 11
                    Accessible.name: tile.modelData.label
                    onClicked: if (root.sheet) root.sheet.finish(tile.categoryId)
                    background: Rectangle {
                        radius: 12
                        color: tile.modelData.selected ? QelTheme.scheme.primaryContainer
                                                       : QelTheme.scheme.surfaceContainerLow
                        border.width: tile.modelData.selected ? 1.2 : 0
                        border.color: QelTheme.scheme.primary
                    }
                    contentItem: Row {
                        spacing: 8
                        Rectangle {
                            width: 28
                            height: 28
                            radius: 8
                            color: tile.modelData.selected ? QelTheme.scheme.primary : tile.pair.background
                            Text {
                                anchors.centerIn: parent
                                text: look.categoryGlyph(tile.categoryId, tile.modelData.label)
                                font.pixelSize: 15
                                color: tile.modelData.selected ? QelTheme.scheme.onPrimary : tile.pair.foreground
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: tile.availableWidth - 36
                            text: tile.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 13
                            font.weight: tile.modelData.selected ? Font.Bold : Font.Medium
                            color: tile.modelData.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
                        }
                    }
                }
            }
        }
    }
}
