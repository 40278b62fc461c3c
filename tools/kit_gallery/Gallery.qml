import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit

Page {
    id: root
    // Each page is a file <Name>Page.qml beside this one.
    property var pageNames: ["Controls", "Colours"]
    property string currentPage: pageNames[0]

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            Repeater {
                model: root.pageNames
                TabButton {
                    text: modelData
                    checked: root.currentPage === modelData
                    onClicked: root.currentPage = modelData
                }
            }
            Item { Layout.fillWidth: true }
            Switch {
                checked: QelTheme.dark
                onToggled: QelTheme.themeMode = checked ? QelTheme.Dark : QelTheme.Light
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: loader.height + 40
        clip: true
        Loader {
            id: loader
            x: 20
            y: 20
            width: parent.width - 40
            source: root.currentPage + "Page.qml"
        }
    }
}
