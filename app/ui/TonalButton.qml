pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// A filled button in the secondary container colours.
Button {
    id: control
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.comp.filledButtonText.size
        font.weight: QelTheme.comp.filledButtonText.weight
        color: QelTheme.scheme.onSecondaryContainer
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: QelShape {
        implicitWidth: 96
        implicitHeight: 44
        radius: QelTheme.comp.buttonRadius
        color: control.down ? Qt.darker(QelTheme.scheme.secondaryContainer, 1.08)
             : control.hovered ? Qt.darker(QelTheme.scheme.secondaryContainer, 1.04) : QelTheme.scheme.secondaryContainer
    }
}
