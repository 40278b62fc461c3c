pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// A card with a title row (the title, and a compact text button at its end) above its content.
QelCard {
    id: root
    property string title
    property string actionLabel
    default property alias content: body.data
    signal action()
    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 8
        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, more.visible ? 32 : 0)
            Text {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (more.visible ? more.width + 8 : 0)
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.titleSmall.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            Button {
                id: more
                visible: root.actionLabel.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                implicitHeight: 32
                text: root.actionLabel
                onClicked: root.action()
            }
        }
        Item {
            id: body
            width: parent.width
            implicitHeight: childrenRect.height
            height: implicitHeight
        }
    }
}
