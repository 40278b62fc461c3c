pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A segmented switch. segments: list of {label, value}; the thumb sits on the first segment
// whose value is `value` (the first when none is). Tapping another segment plays the selection
// haptic and reports `changed`; tapping the selected one does nothing.
Item {
    id: root
    property var segments: []
    property var value
    readonly property int selectedIndex: QelLayout.segmentIndex(segments, value)
    readonly property real segmentWidth: segments.length > 0 ? (width - 6) / segments.length : 0
    signal changed(var value)

    implicitWidth: segments.length > 0 ? 280 : 0
    implicitHeight: segments.length > 0 ? 38 : 0
    visible: segments.length > 0

    QelShape {
        anchors.fill: parent
        radius: 11
        color: QelTheme.tokens.segmentTrack
    }
    Item {
        objectName: "segmentThumb"
        x: 3 + root.selectedIndex * root.segmentWidth
        y: 3
        width: root.segmentWidth
        height: root.height - 6
        Behavior on x { NumberAnimation { duration: QelTheme.motion.duration(240); easing.type: Easing.OutCubic } }
        QelShadow {
            anchors.fill: parent
            radius: 9
            shadows: [{ color: Qt.rgba(0, 0, 0, QelTheme.tokens.dark ? 0.28 : 0.08), dx: 0, dy: 2, blur: 6 }]
        }
        QelShape {
            anchors.fill: parent
            radius: 9
            color: QelTheme.tokens.segmentThumb
            borderColor: QelTheme.tokens.hairline
            borderWidth: 0.5
        }
    }
    Repeater {
        model: root.segments
        Item {
            id: segment
            required property int index
            required property var modelData
            readonly property bool selected: index === root.selectedIndex
            objectName: "segment" + index
            x: 3 + index * root.segmentWidth
            y: 3
            width: root.segmentWidth
            height: root.height - 6
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.checkable: true
            Accessible.checked: selected
            Text {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 16)
                text: segment.modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14 // 13.5, rounded to whole pixels
                font.weight: segment.selected ? Font.DemiBold : Font.Medium
                color: segment.selected ? QelTheme.scheme.onSurface : QelInk.secondary
            }
            TapHandler {
                onTapped: {
                    if (segment.selected)
                        return
                    QelTheme.hapticSelection(segment)
                    root.changed(segment.modelData.value)
                }
            }
        }
    }
}
