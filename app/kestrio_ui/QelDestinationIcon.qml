pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A destination's icon (its selected icon while it is the current one) under its badge: the
// count when above 0, else the dot when set. Without a destination it draws nothing.
QelBadge {
    id: root
    property QelDestination destination: null
    property bool selected: false
    property real size: 24
    property color tint: QelTheme.scheme.onSurfaceVariant
    readonly property int glyph: !destination ? QelIcon.None
                                 : selected && destination.selectedGlyph !== QelIcon.None
                                 ? destination.selectedGlyph : destination.glyph

    width: size
    height: size
    count: destination && destination.count > 0 ? destination.count : undefined
    dot: destination ? destination.dot : false

    QelIcon {
        objectName: "destinationGlyph"
        visible: root.glyph !== QelIcon.None
        anchors.fill: parent
        glyph: root.glyph
        size: root.size
        color: root.tint
    }
    Text {
        visible: root.glyph === QelIcon.None && root.destination !== null
        anchors.centerIn: parent
        text: !root.destination ? ""
            : root.selected && root.destination.selectedIcon.length > 0 ? root.destination.selectedIcon
                                                                        : root.destination.icon
        textFormat: Text.PlainText
        font.pixelSize: root.size
        color: root.tint
    }
}
