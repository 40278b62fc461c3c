pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A square picture of a logo or cover on a muted ground: the image, a broken-image mark when it
// does not load, an add-photo mark without one.
Rectangle {
    id: root
    property string source
    radius: 12
    color: QelTheme.scheme.surfaceContainerHigh
    clip: true
    Image {
        id: image
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
    }
    Text {
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        text: root.source.length === 0 ? "🖼+" : (image.status === Image.Error ? "⚠" : "")
        color: QelTheme.tokens.inkSecondary
    }
}
