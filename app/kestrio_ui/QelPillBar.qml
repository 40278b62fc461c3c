pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A wrapping bar of toggle pills. items: list of {label, value}; selected: the values shown
// selected. A tap reports `toggle` with the pill's value; the host rebuilds `selected`.
// `interactive` false shows the pills without reacting. Give it a width: each pill is at most
// that wide; a bar sized to its pills takes `naturalWidth` (bounded by the room it has).
Flow {
    id: root
    property var items: []
    property var selected: []
    property var keys: []
    property bool interactive: true
    // Every pill on one line at its own width; it does not depend on the bar's width.
    readonly property real naturalWidth: {
        let w = 0;
        for (let i = 0; i < pills.count; ++i) {
            const pill = pills.itemAt(i);
            if (pill)
                w += pill.naturalWidth;
        }
        return w + Math.max(0, pills.count - 1) * spacing;
    }
    signal toggle(var value)

    spacing: 8

    Repeater {
        id: pills
        model: root.items
        QelPressable {
            id: pill
            required property int index
            required property var modelData
            readonly property bool isSelected: QelLayout.containsValue(root.selected, modelData.value)
            readonly property real naturalWidth: label.implicitWidth + 28
            objectName: root.keys.length > index ? root.keys[index] : "pill" + index
            feedbackOnly: root.interactive
            pressedScale: 0.968
            pressedOpacity: 0.88
            width: Math.min(naturalWidth, root.width)
            height: 36
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.checkable: true
            Accessible.checked: isSelected
            QelShape {
                width: pill.width
                height: pill.height
                continuous: false
                radius: height / 2
                color: pill.isSelected ? QelTheme.scheme.primaryContainer
                     : QelTheme.tokens.dark ? QelTheme.scheme.surfaceContainerHigh : QelTheme.scheme.surface
                borderColor: pill.isSelected ? Qt.alpha(QelTheme.scheme.primary, 0.3) : QelTheme.tokens.hairline
                borderWidth: pill.isSelected ? 1 : 0.6
                Behavior on color { ColorAnimation { duration: QelTheme.motion.duration(160); easing.type: Easing.OutCubic } }
                Behavior on borderColor { ColorAnimation { duration: QelTheme.motion.duration(160); easing.type: Easing.OutCubic } }
                Text {
                    id: label
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, pill.width - 28)
                    text: pill.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14 // 13.5, rounded to whole pixels
                    font.weight: pill.isSelected ? Font.DemiBold : Font.Medium
                    color: pill.isSelected ? QelTheme.scheme.primary : QelTheme.scheme.onSurface
                    Behavior on color { ColorAnimation { duration: QelTheme.motion.duration(160); easing.type: Easing.OutCubic } }
                }
                TapHandler {
                    enabled: root.interactive
                    onTapped: root.toggle(pill.modelData.value)
                }
            }
        }
    }
}
