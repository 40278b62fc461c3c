import QtQuick
import Velmora.Kit
import Velmora.Ui

// One grouped block: its rows in a column on a card, with a divider (from each row's indent
// to 16 before the end) or a 16-pixel gap before every row but the first.
Item {
    id: root
    property var rowItems: []
    property bool insideCard: false
    readonly property var separators: Views.rowSeparators(rowItems.map(r => ({
        kind: r.qelRowKind !== undefined ? r.qelRowKind : "item", spaced: r.spaced === true,
        leading: r.hasLeading === true })), true)
    readonly property real margin: insideCard ? 0 : 12
    readonly property real marginV: insideCard ? 0 : QelTheme.comp.cardMarginV
    implicitHeight: column.height + 2 * marginV
    height: implicitHeight

    onRowItemsChanged: {
        for (let i = column.children.length - 1; i >= 0; --i)
            column.children[i].destroy()
        for (let i = 0; i < rowItems.length; ++i) {
            const r = rowItems[i]
            const slot = slotComponent.createObject(column, { index: i, row: r })
            r.parent = slot
            r.y = Qt.binding(() => slot.gap)
            r.width = Qt.binding(() => column.width)
            if (r.inGroup !== undefined)
                r.inGroup = true
        }
    }

    Component {
        id: slotComponent
        Item {
            property int index
            readonly property var sep: root.separators[index] || ({ kind: QelLayout.SeparatorNone, start: 0, end: 0 })
            readonly property real gap: sep.kind === QelLayout.SeparatorGap ? sep.start : 0
            property Item row: null
            width: column.width
            height: gap + (row ? row.height : 0)
            Rectangle {
                objectName: "rowDivider"
                visible: parent.sep.kind === QelLayout.SeparatorDivider
                x: parent.sep.start
                y: -height / 2
                z: 1
                width: parent.width - parent.sep.start - parent.sep.end
                height: QelTheme.comp.dividerThickness
                color: QelTheme.comp.divider
            }
        }
    }

    QelShape {
        visible: !root.insideCard && root.rowItems.length > 0
        x: root.margin
        y: root.marginV
        width: root.width - 2 * root.margin
        height: column.height
        radius: QelTheme.comp.cardRadius
        color: QelTheme.comp.cardFill
        borderColor: QelTheme.comp.cardBorder
        borderWidth: QelTheme.comp.cardBorderWidth
    }
    Column {
        id: column
        x: root.margin
        y: root.marginV
        width: root.width - 2 * root.margin
        clip: !root.insideCard
    }
}
