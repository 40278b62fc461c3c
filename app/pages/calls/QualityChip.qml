pragma ComponentBehavior: Bound
import QtQuick

// The viewing-quality chip on the shared screen: a dark stadium with a tune icon and the label.
Rectangle {
    id: root
    property string label
    signal tapped()
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 28
    radius: height / 2
    color: Qt.rgba(0, 0, 0, 0.54)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text { text: "⚙"; textFormat: Text.PlainText; color: "white"; font.pixelSize: 12 }
        Text { text: root.label; textFormat: Text.PlainText; color: "white"; font.pixelSize: 12 }
    }
    // Takes the click for itself: the picture beneath goes full screen on a tap.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
