pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Router

// A location that matches no route.
Rectangle {
    id: page
    objectName: "routeErrorPage"
    property string location
    property Router router
    color: QelTheme.comp.pageBackground

    QelEmptyState {
        anchors.fill: parent
        icon: "?"
        title: L10n.pick("找不到这个页面", "This page can't be found")
        message: page.location
        Button {
            objectName: "routeErrorHome"
            text: L10n.pick("回到首页", "Go to the home page")
            onClicked: if (page.router) page.router.go("/community")
        }
    }
}
