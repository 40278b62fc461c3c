import QtQuick
import Velmora.Kit

// One row of a lazily built grouped list, inset 12 on the left and right.
Item {
    id: root
    default property alias content: row.content
    property int index: 0
    property int count: 1
    property bool hasLeading: false
    implicitHeight: row.implicitHeight
    implicitWidth: row.implicitWidth + 24

    QelCardRow {
        id: row
        x: 12
        width: root.width - 24
        height: root.height
        index: root.index
        count: root.count
        hasLeading: root.hasLeading
        topPadding: 0
        bottomPadding: 0
    }
}
