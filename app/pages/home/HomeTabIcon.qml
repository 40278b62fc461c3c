import QtQuick
import QtQuick.Shapes
import Velmora.Kit

// The tab glyphs (explore, chat, people, person) on a 24-unit grid scaled to `size`:
// outlined, or filled when selected.
Item {
    id: root
    property string name
    property bool selected: false
    property color color: QelTheme.tokens.ink
    // Drawn inside a filled glyph (the compass needle).
    property color cutout: QelTheme.comp.pageBackground
    property real size: 24
    implicitWidth: size
    implicitHeight: size

    // Each part: its path and how it fills: "shape" when selected, "line" never, "needle"
    // always (in the cut-out colour when selected).
    readonly property var parts: ({
        "explore": [["M12 3 a9 9 0 1 0 0.001 0 Z", "shape"],
                    ["M15.2 8.8 L10.7 10.7 L8.8 15.2 L13.3 13.3 Z", "needle"]],
        "chat": [["M5 4.5 H19 A2.5 2.5 0 0 1 21.5 7 V15 A2.5 2.5 0 0 1 19 17.5 H10.5 L6.5 21 V17.5 H5 A2.5 2.5 0 0 1 2.5 15 V7 A2.5 2.5 0 0 1 5 4.5 Z", "shape"]],
        "people": [["M9 4.5 a3.4 3.4 0 1 0 0.001 0 Z", "shape"],
                   ["M2.5 19.5 C2.5 15.8 5.4 13.6 9 13.6 C12.6 13.6 15.5 15.8 15.5 19.5 Z", "shape"],
                   ["M16.6 6 a2.7 2.7 0 1 0 0.001 0 Z", "shape"],
                   ["M17.2 13.3 C19.8 13.6 21.5 15.6 21.5 18.6 H17.6", "line"]],
        "person": [["M12 3.5 a4 4 0 1 0 0.001 0 Z", "shape"],
                   ["M4 20.5 C4 16.4 7.6 14 12 14 C16.4 14 20 16.4 20 20.5 Z", "shape"]]
    })
    function part(i) { const p = parts[name] || []; return i < p.length ? p[i] : ["", "line"] }
    function fillOf(i) {
        const mode = part(i)[1]
        if (mode === "needle")
            return selected ? cutout : color
        return mode === "shape" && selected ? color : "transparent"
    }
    function strokeOf(i) { return part(i)[1] === "needle" && selected ? cutout : color }

    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: root.strokeOf(0); strokeWidth: 1.7; fillColor: root.fillOf(0)
            capStyle: ShapePath.RoundCap; joinStyle: ShapePath.RoundJoin
            scale: Qt.size(root.size / 24, root.size / 24)
            PathSvg { path: root.part(0)[0] }
        }
        ShapePath {
            strokeColor: root.strokeOf(1); strokeWidth: 1.7; fillColor: root.fillOf(1)
            capStyle: ShapePath.RoundCap; joinStyle: ShapePath.RoundJoin
            scale: Qt.size(root.size / 24, root.size / 24)
            PathSvg { path: root.part(1)[0] }
        }
        ShapePath {
            strokeColor: root.strokeOf(2); strokeWidth: 1.7; fillColor: root.fillOf(2)
            capStyle: ShapePath.RoundCap; joinStyle: ShapePath.RoundJoin
            scale: Qt.size(root.size / 24, root.size / 24)
            PathSvg { path: root.part(2)[0] }
        }
        ShapePath {
            strokeColor: root.strokeOf(3); strokeWidth: 1.7; fillColor: root.fillOf(3)
            capStyle: ShapePath.RoundCap; joinStyle: ShapePath.RoundJoin
            scale: Qt.size(root.size / 24, root.size / 24)
            PathSvg { path: root.part(3)[0] }
        }
    }
}
