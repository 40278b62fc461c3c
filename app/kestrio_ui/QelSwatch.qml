pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A round colour swatch with its label; without a colour it shows the rainbow of a custom
// colour not yet chosen.
Item {
    id: root
    property string label
    // Invalid: the rainbow.
    property color swatchColor: "transparent"
    property bool rainbow: false
    property bool selected: false
    signal tapped()

    implicitWidth: Math.max(44, caption.implicitWidth)
    implicitHeight: 44 + 5 + caption.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    QelShape {
        objectName: "swatchDisc"
        width: 44
        height: 44
        anchors.horizontalCenter: parent.horizontalCenter
        continuous: false
        radius: 22
        color: root.swatchColor
        gradientKind: QelShape.Sweep
        gradientColors: root.rainbow ? QelTheme.tokens.spectrum : []
        borderColor: root.selected ? QelTheme.scheme.primary : QelTheme.tokens.hairline
        borderWidth: root.selected ? 2.5 : 0.7
        QelIcon {
            anchors.centerIn: parent
            visible: root.selected
            size: 22
            glyph: QelIcon.Check
            color: "white"
        }
    }
    Text {
        id: caption
        y: 49
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.labelSmall.size
        color: QelInk.secondary
    }
    TapHandler { onTapped: root.tapped() }
}
