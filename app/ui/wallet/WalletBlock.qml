pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Ui

// A section holding one column of its children at full width.
Section {
    id: root
    default property alias content: column.data
    Item {
        width: parent ? parent.width : 0
        implicitHeight: column.implicitHeight + 24
        Column {
            id: column
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 8
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => column.width)
            }
        }
    }
}
