pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A person's face: the picture in a circle, or the initial on the seeded tone pair.
Item {
    id: root
    property string name
    property real seed: 0
    property url image
    property real size: 40
    readonly property var pair: QelTheme.tokens.tonePairs[QelLayout.toneIndex(seed)]
    readonly property string initial: QelLayout.avatarInitial(name)
    readonly property bool showsPicture: picture.status === QelRoundImage.Ready
    implicitWidth: size
    implicitHeight: size

    QelShape {
        anchors.fill: parent
        continuous: false
        radius: width / 2
        color: root.pair.background
        visible: !root.showsPicture
        Text {
            objectName: "avatarInitial"
            anchors.centerIn: parent
            text: root.initial
            textFormat: Text.PlainText
            color: root.pair.foreground
            font.pixelSize: Math.max(1, root.size * 0.4)
            font.weight: Font.DemiBold
        }
    }
    QelRoundImage {
        id: picture
        anchors.fill: parent
        source: root.image
    }
}
