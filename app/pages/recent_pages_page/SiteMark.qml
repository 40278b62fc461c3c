pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A site's round mark: the first character of its host, or a globe when it has none.
Rectangle {
    id: root
    property string mark
    property bool globe: false
    width: 44
    height: 44
    radius: 22
    color: QelTheme.scheme.primaryContainer
    Text {
        anchors.centerIn: parent
        text: root.globe ? "🌐" : root.mark
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: QelTheme.scheme.onPrimaryContainer
    }
}
