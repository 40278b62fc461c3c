pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The reaction pills under a message ("👍 2"), the user's own selected, lined up under the
// bubbles; any pill opens the reaction picker.
Item {
    id: root
    objectName: "reactionStrip"
    // ChoiceValues: value = the emoji, label = emoji and count, selected = the user's own.
    property var pills: []
    signal tapped()
    implicitHeight: pills.length > 0 ? bar.implicitHeight + 4 : 0
    visible: pills.length > 0

    QelPillBar {
        id: bar
        x: 58
        width: root.width - 116
        items: root.pills
        selected: {
            const mine = []
            for (let i = 0; i < root.pills.length; ++i)
                if (root.pills[i].selected)
                    mine.push(root.pills[i].value)
            return mine
        }
        onToggle: root.tapped()
    }
}
