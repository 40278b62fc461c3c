import QtQuick
import Velmora.Kit

// Rows in one card, divided by hairlines that start at each row's `dividerIndent` (72 with a
// leading view, else 16); a row with `spaced: true` is set off by a 16-pixel gap instead.
Item {
    id: root
    default property alias rows: column.data
    property bool usesSpacing: false
    readonly property var separators: QelLayout.separators(_rowKinds(), usesSpacing)
    implicitHeight: column.implicitHeight
    implicitWidth: 320

    function _rowKinds() {
        const out = []
        for (let i = 0; i < column.children.length; ++i) {
            const r = column.children[i]
            out.push({ kind: r.qelRowKind !== undefined ? r.qelRowKind : "item",
                       spaced: r.spaced === true, leading: r.hasLeading === true })
        }
        return out
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        QelShadow {
            anchors.fill: parent
            radius: 16
            shadows: column.children.length > 0 ? QelTheme.tokens.cardShadow : []
        }
        QelShape {
            anchors.fill: parent
            radius: 16
            color: QelTheme.comp.cardFill
            borderColor: QelTheme.comp.cardBorder
            borderWidth: QelTheme.comp.cardBorderWidth
        }
        Column {
            id: column
            width: parent.width
        }
        Repeater {
            model: root.separators.length
            Rectangle {
                required property int index
                readonly property var sep: root.separators[index]
                readonly property Item row: column.children[index] || null
                visible: sep.kind === "divider" && row !== null
                x: sep.start
                y: row ? row.y - height / 2 : 0
                width: parent.width - sep.start - sep.end
                height: QelTheme.comp.dividerThickness
                color: QelTheme.comp.divider
            }
        }
    }
}
