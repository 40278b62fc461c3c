pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// One screen or window of the source picker: its thumbnail (or the type's icon) and its label.
Item {
    id: root
    property string label
    property string thumbnail
    property bool screen: true
    property bool selected: false
    signal tapped()
    signal doubleTapped()

    width: 220
    implicitHeight: box.height + 4 + caption.implicitHeight

    Rectangle {
        id: box
        width: root.width
        height: 124
        radius: 14
        color: QelTheme.scheme.surfaceContainerHighest
        border.width: root.selected ? 3 : 1
        border.color: root.selected ? QelTheme.scheme.primary : QelTheme.scheme.outlineVariant
        Behavior on border.width { NumberAnimation { duration: 120 } }
        Behavior on border.color { ColorAnimation { duration: 120 } }
        Image {
            anchors.fill: parent
            anchors.margins: 6
            visible: root.thumbnail.length > 0
            source: root.thumbnail
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Text {
            anchors.centerIn: parent
            visible: root.thumbnail.length === 0
            text: root.screen ? "🖥" : "🗔"
            textFormat: Text.PlainText
            font.pixelSize: 40
            color: QelTheme.scheme.outline
        }
    }
    Text {
        id: caption
        y: box.height + 4
        width: root.width
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.weight: root.selected ? Font.DemiBold : Font.Normal
        color: QelTheme.tokens.ink
    }
    TapHandler {
        onTapped: root.tapped()
        onDoubleTapped: root.doubleTapped()
    }
}
