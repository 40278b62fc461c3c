import QtQuick
import QtQuick.Window

Window {
    id: root
    objectName: "mainWindow"
    width: 1280
    height: 720
    visible: false
    color: "#FFF6F7FB"

    Text {
        objectName: "productName"
        anchors.centerIn: parent
        text: "栖木邻里"
        textFormat: Text.PlainText
        font.pixelSize: 48
        color: "#FF1C1E26"
    }
}
