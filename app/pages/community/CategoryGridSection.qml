pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design as VD
import Velmora.Pages.Community

// The categories at the top of the city feed: one row of cells (few categories or a short
// window) or a grid of tiles in a card that folds to two lines.
Item {
    id: root
    objectName: "community-category-grid"
    // Handed over once the list's header is made.
    property CommunityFeedState feed: null
    readonly property real windowHeight: Window.window ? Window.window.height : 720
    // The state's change signal (through showCategorySection) lays the section out again.
    readonly property bool live: root.feed !== null && root.feed.showCategorySection
    readonly property bool grid: root.live && root.feed.categoryGrid(root.width, root.windowHeight)
    readonly property var freshCells: root.live ? root.feed.categoryCells(root.width, root.windowHeight) : []
    // The state signals every change at once: the cells are replaced (and their buttons made
    // again, which would eat a tap in flight) only when they differ.
    readonly property string freshKey: root.freshCells.map(c => c.id + ":" + c.kind + ":" + c.selected + ":" + c.title).join("|")
    property var cells: []
    onFreshKeyChanged: root.cells = root.freshCells
    Component.onCompleted: root.cells = root.freshCells
    readonly property int columns: root.live ? root.feed.categoryColumns(root.width, root.windowHeight) : 4
    signal more()
    implicitHeight: root.grid ? gridCard.height + 20 : rowBox.height + 11

    CommunityLook { id: look }

    // One row: cells share the width, 8 apart.
    Row {
        id: rowBox
        visible: !root.grid
        x: 12
        y: 8
        width: root.width - 24
        height: visible ? 38 : 0
        spacing: 8
        Repeater {
            model: root.grid ? [] : root.cells
            AbstractButton {
                id: cell
                required property categoryCell modelData
                readonly property string accent: look.categoryAccent(cell.modelData.id, cell.modelData.title)
                readonly property qelTonePair pair: cell.accent.length > 0 ? VD.Design.accent(cell.accent)
                                                                           : VD.Design.seeded(cell.modelData.id)
                objectName: cell.modelData.kind === 1 ? "community-category-more" : "community-category-" + cell.modelData.id
                width: (rowBox.width - (root.columns - 1) * 8) / root.columns
                height: 38
                scale: down ? 0.95 : 1
                Accessible.role: Accessible.Button
                Accessible.name: cell.modelData.title
                Accessible.checked: cell.modelData.selected
                onClicked: {
                    QelTheme.hapticSelection(cell)
                    if (cell.modelData.kind === 1)
                        root.more()
                    else
                        root.feed.selectCategory(cell.modelData.id)
                }
                background: Rectangle {
                    radius: 11
                    color: cell.modelData.selected ? Qt.alpha(QelTheme.scheme.primary, 0.1) : QelTheme.scheme.surface
                    border.width: 0.7
                    border.color: cell.modelData.selected ? Qt.alpha(QelTheme.scheme.primary, 0.4) : QelTheme.tokens.hairline
                }
                // Icon and title centred, 8 from the sides at the least; the title elides.
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 5
                        Text {
                            id: cellGlyph
                            anchors.verticalCenter: parent.verticalCenter
                            text: cell.modelData.kind === 1 ? "⊞" : look.categoryGlyph(cell.modelData.id, cell.modelData.title)
                            font.pixelSize: 15
                            color: cell.modelData.selected ? QelTheme.scheme.primary : cell.pair.foreground
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, Math.min(implicitWidth, cell.width - 16 - cellGlyph.implicitWidth - 5))
                            text: cell.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 13
                            font.weight: cell.modelData.selected ? Font.DemiBold : Font.Normal
                            color: cell.modelData.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
                        }
                    }
                }
            }
        }
    }

    QelCard {
        id: gridCard
        visible: root.grid
        x: 8
        y: 10
        width: root.width - 16
        height: visible ? tiles.implicitHeight + 11 : 0
        radius: 16
        Behavior on height { NumberAnimation { duration: QelTheme.motion.duration(220); easing.type: Easing.OutCubic } }
        clip: true
        // A grid, not a flow: tiles that fill the width exactly must not wrap on a rounding.
        Grid {
            id: tiles
            x: 12
            y: 6
            width: gridCard.width - 24
            columns: root.columns
            columnSpacing: 6
            rowSpacing: 8
            Repeater {
                model: root.grid ? root.cells : []
                AbstractButton {
                    id: tile
                    required property categoryCell modelData
                    readonly property string accent: look.categoryAccent(tile.modelData.id, tile.modelData.title)
                    readonly property qelTonePair pair: tile.accent.length > 0 ? VD.Design.accent(tile.accent)
                                                                               : VD.Design.seeded(tile.modelData.id)
                    objectName: tile.modelData.kind === 2 ? "community-category-toggle" : "community-category-" + tile.modelData.id
                    width: (tiles.width - (root.columns - 1) * 6) / root.columns
                    height: 76
                    scale: down ? 0.92 : 1
                    Accessible.role: Accessible.Button
                    Accessible.name: tile.modelData.title
                    Accessible.checked: tile.modelData.selected
                    onClicked: {
                        QelTheme.hapticSelection(tile)
                        if (tile.modelData.kind === 2)
                            root.feed.toggleCategories()
                        else
                            root.feed.selectCategory(tile.modelData.id)
                    }
                    background: Rectangle {
                        radius: 12
                        color: tile.modelData.selected ? Qt.alpha(QelTheme.scheme.primaryContainer, 0.65) : "transparent"
                    }
                    contentItem: Column {
                        spacing: 5
                        topPadding: 6
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 40
                            height: 40
                            radius: 13
                            border.width: 0.7
                            border.color: QelTheme.tokens.hairline
                            gradient: Gradient {
                                orientation: Gradient.Vertical
                                GradientStop {
                                    position: 0
                                    color: tile.modelData.selected ? Qt.lighter(QelTheme.scheme.primary, 1.4)
                                                                   : Qt.lighter(tile.pair.background, 1.08)
                                }
                                GradientStop {
                                    position: 1
                                    color: tile.modelData.selected ? QelTheme.scheme.primary : tile.pair.background
                                }
                            }
                            Text {
                                anchors.centerIn: parent
                                text: tile.modelData.kind === 2 ? (root.feed.categoriesExpanded ? "⌃" : "⊞")
                                                                : look.categoryGlyph(tile.modelData.id, tile.modelData.title)
                                font.pixelSize: 20
                                color: tile.modelData.selected ? QelTheme.scheme.onPrimary : tile.pair.foreground
                            }
                        }
                        Text {
                            width: tile.width - 8
                            x: 4
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 12
                            font.weight: tile.modelData.selected ? Font.Bold : Font.Medium
                            color: QelTheme.tokens.ink
                        }
                    }
                }
            }
        }
    }
}
