pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// The community tab: the city binding page in place while no city is bound; with a city, its
// name and the way to change it.
Rectangle {
    id: page
    objectName: "communityHome"
    color: QelTheme.comp.pageBackground

    CommunityHomeState { id: home }

    CommunityFailure {
        anchors.fill: parent
        visible: home.view === CommunityHomeState.Failed
        failureText: home.failureText
        onRetry: home.retry()
    }
    LoadingState {
        anchors.fill: parent
        visible: home.view === CommunityHomeState.Loading
    }
    CommunityCityPage {
        anchors.fill: parent
        visible: home.view === CommunityHomeState.Unbound
        embedded: true
    }
    EmptyState {
        objectName: "communityBound"
        anchors.fill: parent
        visible: home.view === CommunityHomeState.Bound
        icon: "栖"
        title: home.cityTitle
        message: L10n.pick("同城信息正在路上。", "Local posts are on their way.")
        TonalButton {
            objectName: "communityChangeCity"
            text: L10n.pick("更换城市", "Change city")
            onClicked: home.changeCity()
        }
    }
}
