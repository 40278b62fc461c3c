pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// A person's face: the avatar picture decoded at its on-screen size, or the letter tile
// when the address does not resolve or the picture fails to load.
Item {
    id: root
    property string name
    property real seed: 0 // the person's id: picks the tile colours
    property string url
    property real size: 40
    readonly property real pixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property string source: Design.avatarSource(url, size, pixelRatio)
    implicitWidth: size
    implicitHeight: size

    QelAvatar {
        objectName: "avatarFace"
        anchors.fill: parent
        name: root.name
        seed: root.seed
        size: root.size
        image: root.source
    }
}
