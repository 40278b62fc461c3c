pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// A task state's label in the state's colour on a faint pill of the same colour.
Rectangle {
    id: root
    property string label
    // The money tones' numbering: 1 success, 2 warning, 3 secondary, 4 error, 5 primary.
    property int tone: 3
    readonly property color toneColor: {
        switch (root.tone) {
        case 1: return Design.tones.success
        case 2: return Design.tones.warning
        case 4: return QelTheme.scheme.error
        case 5: return QelTheme.scheme.primary
        default: return Design.tones.inkSecondary
        }
    }
    implicitWidth: chipText.implicitWidth + 16
    implicitHeight: chipText.implicitHeight + 4
    radius: 8
    color: Qt.alpha(root.toneColor, 0.12)
    Text {
        id: chipText
        objectName: "taskStateChipText"
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: root.toneColor
    }
}
