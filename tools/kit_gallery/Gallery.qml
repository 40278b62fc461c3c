import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit

Page {
    id: gallery
    // Each page is a file <Name>Page.qml beside this one. Overlay pages open their overlay
    // when shown; the screenshot run closes it again before the next page.
    property var pageNames: ["Controls", "Colours", "Surfaces", "Badges", "Avatars", "Motion",
        "DesignAvatars", "Dialog", "Toast", "ActionSheet", "Sheet", "Views", "ViewsMore", "PromptDialog", "PeoplePicker", "RegionPicker"]
    property string currentPage: pageNames[0]
    // A picture for avatar pages; the program writes one at start.
    property url facePicture
    // A failure for the failure face (when the shared views are built).
    property var networkFailure

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 0
            Repeater {
                model: gallery.pageNames
                TabButton {
                    text: modelData
                    leftPadding: 8
                    rightPadding: 8
                    font.pixelSize: 13
                    checked: gallery.currentPage === modelData
                    onClicked: gallery.currentPage = modelData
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
            source: gallery.currentPage + "Page.qml"
        }
    }

    QelOverlayHost {}
}
