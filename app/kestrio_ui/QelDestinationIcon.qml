pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A destination's icon (its selected icon while it is the current one) under its badge: the
// count when above 0, else the dot when set.
QelBadge {
    id: root
    required property QelDestination destination
    property bool selected: false
    property real size: 24
    property color tint: QelTheme.scheme.onSurfaceVariant
    readonly property int glyph: selected && destination.selectedGlyph !== QelIcon.None
                                 ? destination.selectedGlyph : destination.glyph

    width: size
    height: size
    count: destination.count > 0 ? destination.count : undefined
    dot: destination.dot

    QelIcon {
        objectName: "destinationGlyph"
        visible: root.glyph !== QelIcon.None
        anchors.fill: parent
        glyph: root.glyph
        size: root.size
        color: root.tint
    }
    Text {
        visible: root.glyph === QelIcon.None
        anchors.centerIn: parent
        text: root.selected && root.destination.selectedIcon.length > 0 ? root.destination.selectedIcon
                                                                         : root.destination.icon
        textFormat: Text.PlainText
        font.pixelSize: root.size
        color: root.tint
    }
}
