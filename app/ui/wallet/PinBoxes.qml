pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// Six cells in one rounded strip; the first `count` show a dot. Never the digits.
Rectangle {
    id: root
    objectName: "pinBoxes"
    property int count: 0
    implicitWidth: 360
    implicitHeight: width / 6
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: QelTheme.tokens.hairline
    Row {
        anchors.fill: parent
        Repeater {
            model: 6
            Item {
                id: cell
                required property int index
                width: root.width / 6
                height: root.height
                Rectangle {
                    visible: cell.index < root.count
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    color: QelTheme.tokens.ink
                }
                Rectangle {
                    visible: cell.index < 5
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: QelTheme.tokens.hairline
                }
            }
        }
    }
}
