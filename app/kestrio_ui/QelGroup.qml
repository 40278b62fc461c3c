pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Rows in one card. Neighbours are divided by hairlines that start at each row's indent (72
// with a leading view, else 16); with `usesSpacing`, a `spaced` row (a form field) is set off
// by a 16-pixel gap instead. A row whose `qelRowKind` is a sized box or a divider gets no
// separator on either side.
Item {
    id: root
    default property alias rows: column.data
    property bool usesSpacing: false
    readonly property var separators: column.separators
    implicitHeight: column.implicitHeight
    implicitWidth: 320

    Item {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        QelShadow {
            anchors.fill: parent
            radius: 16
            shadows: column.rowCount > 0 ? QelTheme.tokens.cardShadow : []
        }
        QelShape {
            anchors.fill: parent
            radius: 16
            color: QelTheme.comp.cardFill
            borderColor: QelTheme.comp.cardBorder
            borderWidth: QelTheme.comp.cardBorderWidth
        }
        QelRowColumn {
            id: column
            width: parent.width
            usesSpacing: root.usesSpacing
            dividerThickness: QelTheme.comp.dividerThickness
        }
        Repeater {
            model: column.separators
            Rectangle {
                required property qelRowSeparator modelData
                visible: modelData.kind === QelLayout.SeparatorDivider
                x: modelData.start
                // On whole device pixels and at least one high: a thinner line at a fractional
                // position is drawn by some renderers and dropped by others.
                readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
                y: Math.round(modelData.y * ratio) / ratio
                width: column.width - modelData.start - modelData.end
                height: Math.max(QelTheme.comp.dividerThickness, 1 / ratio)
                color: QelTheme.comp.divider
            }
        }
    }
}
