pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Router

// "/me/checkin": checking in happens in the phone app.
QelAmbientBackground {
    id: page
    objectName: "checkinPage"
    property Router router

    // The page's bar: back and the title.
    Item {
        id: appBar
        width: parent.width
        height: QelTheme.comp.appBarHeight
        ToolButton {
            objectName: "checkinBack"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: "‹"
            font.pixelSize: 28
            visible: page.router && page.router.canPop()
            Accessible.name: L10n.pick("返回", "Back")
            onClicked: page.router.pop()
        }
        Text {
            anchors.centerIn: parent
            text: L10n.pick("签到", "Check in")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.comp.appBarTitle.size
            font.weight: QelTheme.comp.appBarTitle.weight
            color: QelTheme.comp.appBarTitle.color
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: QelTheme.comp.appBarBorderWidth
            color: QelTheme.comp.appBarBorder
        }
    }
    QelEmptyState {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        icon: "☏"
        title: L10n.pick("请使用手机 App 签到", "Check in from the phone app")
    }
}
