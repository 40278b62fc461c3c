pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// One cell of the more panel: a 56 × 56 tile with its icon and the label under it.
Item {
    id: root
    property string icon
    property string label
    signal activated()
    width: 72
    height: 84
    QelPressable {
        id: tile
        width: 56
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        tappable: true
        onTapped: {
            QelTheme.hapticSelection(root)
            root.activated()
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: QelTheme.scheme.surfaceContainer
        }
        Text {
            anchors.centerIn: parent
            text: root.icon
            textFormat: Text.PlainText
            font.pixelSize: 26
        }
    }
    Text {
        anchors.top: tile.bottom
        anchors.topMargin: 6
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: root.label
        font.pixelSize: 12
        color: QelTheme.tokens.inkSecondary
    }
}
