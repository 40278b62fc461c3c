import QtQuick
import QtQuick.Controls

// A pushed page whose whole area is a row with a tap handler, as the kit's rows have.
Page {
    id: page
    objectName: "tappablePage"
    property int taps: 0
    Item {
        anchors.fill: parent
        TapHandler { onTapped: page.taps++ }
    }
}
