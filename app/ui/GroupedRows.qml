import QtQuick
import QtQml.Models
import Velmora.Kit
import Velmora.Ui

// Page rows grouped the app's way: a run of two or more list items becomes one block on a
// card with dividers between the rows (labelled fields are set off by 16-pixel gaps instead);
// a lone list item and every other row stand as they are. With `lazy`, a run's rows are
// separate card rows instead of one block.
Item {
    id: root
    default property list<Item> rows
    property bool lazy: false
    // The block is already on a card: draw no card of its own.
    property bool insideCard: false
    // Rows made from a model instead of declared ones.
    property alias model: instantiator.model
    property alias delegate: instantiator.delegate
    readonly property var blocks: Views.groupedRows(descriptors(), lazy)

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

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    function descriptors() {
        const out = []
        for (let i = 0; i < rows.length; ++i) {
            const r = rows[i]
            out.push({ kind: r.qelRowKind !== undefined ? r.qelRowKind : "other",
                       standalone: r.standalone === true, spaced: r.spaced === true,
                       leading: r.hasLeading === true })
        }
        return out
    }

    Column {
        id: column
        width: root.width
        Repeater {
            model: root.blocks
            Item {
                id: block
                required property var modelData
                required property int index
                objectName: "rowBlock" + index
                readonly property int kind: modelData.kind
                width: column.width
                height: kind === RowBlock.Section ? section.height : holder.childrenRect.height
                RowSection {
                    id: section
                    visible: block.kind === RowBlock.Section
                    width: parent.width
                    insideCard: root.insideCard
                    rowItems: block.kind === RowBlock.Section ? block.modelData.rows.map(i => root.rows[i]) : []
                }
                Item {
                    id: holder
                    visible: block.kind !== RowBlock.Section
                    width: parent.width
                    height: childrenRect.height
                }
                Component {
                    id: cardRowComponent
                    QelCardRow {}
                }
                Component.onCompleted: {
                    if (kind === RowBlock.Section)
                        return
                    const item = root.rows[modelData.rows[0]]
                    if (kind === RowBlock.CardRow) {
                        const card = cardRowComponent.createObject(holder, { width: Qt.binding(() => holder.width),
                            index: modelData.index, count: modelData.count, hasLeading: item.hasLeading === true })
                        item.parent = card.contentItem
                        if (item.inGroup !== undefined)
                            item.inGroup = true
                    } else {
                        item.parent = holder
                        if (item.inGroup !== undefined)
                            item.inGroup = root.insideCard
                    }
                    item.width = Qt.binding(() => holder.width)
                }
            }
        }
    }
}
