pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A group's face: up to four member cells in a circle. members: list of {image, name, seed}.
Item {
    id: root
    property var members: []
    property real size: 40
    property real seed: 0
    readonly property var cells: QelLayout.groupCells(Math.min(members.length, 4))
    implicitWidth: size
    implicitHeight: size

    QelAvatar {
        visible: root.members.length < 2
        size: root.size
        name: root.members.length === 1 ? root.members[0].name : "#"
        seed: root.members.length === 1 ? root.members[0].seed : root.seed
        image: root.members.length === 1 && root.members[0].image ? root.members[0].image : ""
    }
    Item {
        visible: root.members.length >= 2
        anchors.fill: parent
        QelShape {
            anchors.fill: parent
            continuous: false
            radius: width / 2
            color: QelTheme.scheme.surfaceContainerHighest
        }
        Repeater {
            model: root.cells
            Item {
                id: cell
                required property int index
                required property int modelData
                readonly property var member: root.members[modelData]
                readonly property var pair: QelTheme.tokens.tonePairs[QelLayout.toneIndex(member.seed)]
                objectName: "groupCell" + index
                width: root.size / 2
                height: root.size / 2
                x: (index % 2) * width
                y: Math.floor(index / 2) * height
                // Each square cell is cut to its quarter of the whole circle.
                readonly property rect circle: Qt.rect(-x, -y, root.size, root.size)
                QelShape {
                    anchors.fill: parent
                    continuous: false
                    radius: 0
                    clipCircle: cell.circle
                    color: cell.pair.background
                    visible: cellPicture.status !== QelRoundImage.Ready
                }
                Text {
                    objectName: "cellInitial"
                    anchors.centerIn: parent
                    visible: cellPicture.status !== QelRoundImage.Ready
                    text: QelLayout.cellInitial(cell.member.name)
                    textFormat: Text.PlainText
                    color: cell.pair.foreground
                    font.pixelSize: Math.max(1, cell.width * 0.42)
                    font.weight: Font.DemiBold
                }
                QelRoundImage {
                    id: cellPicture
                    anchors.fill: parent
                    clipCircle: cell.circle
                    source: cell.member.image || ""
                }
            }
        }
    }
}
