pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Community

// The city binding page ("/community/city"): the binding view under an app bar; it closes
// after a binding.
Page {
    id: page
    objectName: "communityCityPage"
    readonly property CommunityCityPageState pageState: view.pageState

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("绑定城市", "Your city")
        canGoBack: true
        onBack: page.pageState.back()
    }

    CommunityCityView {
        id: view
        anchors.fill: parent
    }
}
