pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

Text {
    textFormat: Text.PlainText
    leftPadding: 20
    rightPadding: 16
    topPadding: 16
    bottomPadding: 8
    font.pixelSize: QelTheme.text.labelLarge.size
    font.weight: Font.DemiBold
    color: QelInk.secondary
    elide: Text.ElideRight
}
