pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Router
import Velmora.Pages.Applications

// An application's city posts ("/applications/:publicId/posts"): the community feed of the
// application once its public record is known, the loading view or the failure with Retry.
Page {
    id: page
    objectName: "applicationPostsPage"
    property string publicId
    property url feedPage
    property Router router

    ApplicationPostsState {
        id: pageState
        publicId: page.publicId
    }

    readonly property string serviceId: pageState.serviceId
    onServiceIdChanged: page.showFeed()
    Component.onCompleted: page.showFeed()
    function showFeed() {
        if (page.serviceId.length === 0) {
            feed.source = ""
            return
        }
        feed.setSource(page.feedPage, { serviceId: page.serviceId, channel: "recommended",
                                         kind: "", mine: false, searching: false })
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        visible: page.serviceId.length === 0
        height: visible ? 48 : 0
        title: L10n.pick("应用号内容", "Application posts")
        canGoBack: true
        onBack: page.router ? page.router.pop() : Views.popPage()
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.loading
    }
    Column {
        visible: !pageState.loading && pageState.errorText.length > 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 8
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: pageState.errorText
            textFormat: Text.PlainText
            color: Design.tones.inkSecondary
        }
        Button {
            objectName: "applicationPostsRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: true
            text: L10n.pick("重试", "Retry")
            onClicked: pageState.retry()
        }
    }
    Loader {
        id: feed
        anchors.fill: parent
    }
}
