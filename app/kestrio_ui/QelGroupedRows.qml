pragma ComponentBehavior: Bound
import QtQuick
import QtQml.Models
import Velmora.Kit

// Rows grouped the kit's way: a run of two or more list items becomes one block on a card with
// dividers between the rows (with `usesSpacing`, spaced rows such as form fields are set off by
// 16-pixel gaps instead); a lone list item and every other row stand as they are. With `lazy`, a
// run's rows are separate card rows instead of one block.
Item {
    id: root
    default property list<Item> rows
    property bool lazy: false
    property bool usesSpacing: false
    // The block is already on a card: draw no card of its own.
    property bool insideCard: false
    // Rows made from a model instead of declared ones.
    property alias model: instantiator.model
    property alias delegate: instantiator.delegate
    readonly property var blocks: QelLayout.groupRows(rows, lazy)

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Instantiator {
        id: instantiator
        active: model !== undefined && model !== null
        onObjectAdded: (index, object) => root.rows = root.madeRows()
        onObjectRemoved: (index, object) => root.rows = root.madeRows()
        model: null
    }
    function madeRows() {
        const out = []
        for (let i = 0; i < instantiator.count; ++i) {
            const o = instantiator.objectAt(i)
            if (o)
                out.push(o)
        }
        return out
    }

    Component {
        id: sectionComponent
        Item {
            id: section
            readonly property real margin: root.insideCard ? 0 : 12
            readonly property real marginV: root.insideCard ? 0 : QelTheme.comp.cardMarginV
            readonly property alias column: sectionColumn
            height: sectionColumn.implicitHeight + 2 * marginV
            QelShape {
                visible: !root.insideCard
                x: section.margin
                y: section.marginV
                width: section.width - 2 * section.margin
                height: sectionColumn.implicitHeight
                radius: QelTheme.comp.cardRadius
                color: QelTheme.comp.cardFill
                borderColor: QelTheme.comp.cardBorder
                borderWidth: QelTheme.comp.cardBorderWidth
            }
            QelRowColumn {
                id: sectionColumn
                objectName: "rowSection"
                x: section.margin
                y: section.marginV
                width: section.width - 2 * section.margin
                height: implicitHeight
                clip: !root.insideCard
                usesSpacing: root.usesSpacing
                dividerThickness: QelTheme.comp.dividerThickness
            }
            Repeater {
                model: sectionColumn.separators
                Rectangle {
                    required property qelRowSeparator modelData
                    objectName: "rowDivider"
                    visible: modelData.kind === QelLayout.SeparatorDivider
                    x: section.margin + modelData.start
                    // On whole device pixels and at least one high: a thinner line at a
                    // fractional position is drawn by some renderers and dropped by others.
                    readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
                    y: Math.round((section.marginV + modelData.y) * ratio) / ratio
                    z: 1
                    width: sectionColumn.width - modelData.start - modelData.end
                    height: Math.max(QelTheme.comp.dividerThickness, 1 / ratio)
                    color: QelTheme.comp.divider
                }
            }
        }
    }
    Component {
        id: cardRowComponent
        QelCardRow {}
    }

    Column {
        id: column
        width: root.width
        Repeater {
            model: root.blocks
            Item {
                id: block
                required property qelRowBlock modelData
                required property int index
                objectName: "rowBlock" + index
                width: column.width
                height: holder.childrenRect.height
                Item {
                    id: holder
                    width: parent.width
                    height: childrenRect.height
                }
                Component.onCompleted: {
                    const kind = modelData.kind
                    const first = root.rows[modelData.items[0]]
                    if (kind === QelLayout.BlockSection) {
                        const section = sectionComponent.createObject(holder, { width: Qt.binding(() => holder.width) })
                        for (const i of modelData.items)
                            root.rows[i].parent = section.column
                        return
                    }
                    let target = holder
                    if (kind === QelLayout.BlockCardRow) {
                        const card = cardRowComponent.createObject(holder, { width: Qt.binding(() => holder.width),
                            index: modelData.index, count: modelData.count, hasLeading: first.hasLeading === true })
                        target = card.contentItem
                    }
                    first.parent = target
                    first.width = Qt.binding(() => target.width)
                }
            }
        }
    }
}
