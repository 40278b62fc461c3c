pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// A group's face from its members in display order: list of {id, name, avatar}.
Item {
    id: root
    property var members: []
    property real seed: 0 // the group's room id
    property real size: 40
    readonly property real pixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property var faces: Design.groupMembers(members, size, pixelRatio)
    implicitWidth: size
    implicitHeight: size

    QelGroupAvatar {
        objectName: "groupFace"
        anchors.fill: parent
        members: root.faces
        seed: root.seed
        size: root.size
    }
}
