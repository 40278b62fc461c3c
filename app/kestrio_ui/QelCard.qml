pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// Card: continuous corners of 16 with a hairline border and the card shadow. With `tappable`,
// press feedback (0.985, 0.88) and a highlight while pressed.
Item {
    id: root
    default property alias content: body.data
    property real padding: 0
    property real radius: 16
    property color color: QelTheme.scheme.surface
    property bool tappable: false
    // List items inside draw no card of their own.
    readonly property bool qelRowScope: true
    signal tapped()

    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    QelPressable {
        anchors.fill: parent
        feedbackOnly: root.tappable
        pressedScale: 0.985
        pressedOpacity: 0.88
        Item {
            width: root.width
            height: root.height
            // The shadow, fill and border as one item; the highlight drawn only while pressed.
            QelSurface {
                id: surface
                x: -surface.extent
                y: -surface.extent
                width: root.width + 2 * surface.extent
                height: root.height + 2 * surface.extent
                // Held as var: the linter does not take the theme's typed list for the item's list.
                readonly property var themeShadows: QelTheme.tokens.cardShadow
                shadows: surface.themeShadows
                radius: root.radius
                color: root.color
                borderColor: QelTheme.tokens.hairline
                borderWidth: 0.6
            }
            // Sized only while pressed: a painted item shown costs a texture of its whole area.
            // (Not a Loader: Qt 6.4's Loader refuses a bound inline component.)
            QelShape {
                objectName: "cardHighlight"
                visible: tap.pressed
                width: tap.pressed ? root.width : 0
                height: tap.pressed ? root.height : 0
                radius: root.radius
                color: QelTheme.comp.highlight
            }
            Item { id: body; anchors.fill: parent; anchors.margins: root.padding }
            TapHandler { id: tap; enabled: root.tappable; onTapped: root.tapped() }
        }
    }
}
