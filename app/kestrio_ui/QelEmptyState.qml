pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

Item {
    id: root
    property string icon
    property string title
    property string message
    default property alias action: actionHolder.data
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 64

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        interactive: contentHeight > height
        clip: true
        Column {
            id: column
            x: (parent.width - width) / 2
            // Centred when there is room, else scrolled from the top.
            y: Math.max(32, (root.height - column.implicitHeight) / 2)
            width: Math.min(360, root.width - 64)
            spacing: 0
            QelShape {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72; height: 72
                radius: 22
                gradientColors: [Qt.alpha(QelTheme.scheme.primaryContainer, 0.85), Qt.alpha(QelTheme.scheme.primaryContainer, 0.4)]
                borderColor: Qt.alpha(QelTheme.scheme.primary, 0.14)
                borderWidth: 0.7
                Text {
                    anchors.centerIn: parent
                    text: root.icon
                    textFormat: Text.PlainText
                    font.pixelSize: 34
                    color: QelTheme.scheme.primary
                }
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            Item { width: 1; height: 8; visible: root.message.length > 0 }
            Text {
                width: parent.width
                visible: root.message.length > 0
                text: root.message
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.5
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelInk.secondary
            }
            Item { width: 1; height: 24; visible: actionHolder.children.length > 0 }
            Item {
                id: actionHolder
                anchors.horizontalCenter: parent.horizontalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
        }
    }
}
