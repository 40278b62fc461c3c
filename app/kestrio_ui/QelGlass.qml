pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A translucent surface; opaque over the surface colour when the tokens ask for solid surfaces.
Item {
    id: root
    default property alias content: body.data
    property real blur: 0
    property real radius: 16
    property bool continuous: true
    property color color: QelTheme.tokens.glass
    property color borderColor: QelTheme.tokens.glassBorder
    property real borderWidth: 0.7
    property var shadows: []
    property real padding: 0
    readonly property color fill: QelTheme.tokens.solid && color.a < 1
                                  ? Qt.tint(QelTheme.scheme.surface, color) : color

    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    QelShadow { anchors.fill: parent; radius: root.radius; continuous: root.continuous; shadows: root.shadows }
    QelShape {
        anchors.fill: parent
        radius: root.radius
        continuous: root.continuous
        color: root.fill
        borderColor: root.borderColor
        borderWidth: root.borderWidth
    }
    QelBackdropBlur {
        anchors.fill: parent
        anchors.margins: root.padding
        Item { id: body; anchors.fill: parent }
    }
}
