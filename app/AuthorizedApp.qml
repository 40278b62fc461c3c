import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Launch
import Velmora.App

// The app behind the privacy gate. Until the app's routes exist: the launch page while the
// session is being determined, then a page that says who is signed in.
Rectangle {
    id: app
    objectName: "authorizedApp"
    color: QelTheme.comp.pageBackground

    // Not named "state": inside the views below that would be their own Item.state.
    AuthorizedAppState { id: appState }

    QelSpinner {
        objectName: "authorizedAppLoading"
        anchors.centerIn: parent
        visible: !appState.ready
        size: 32
        strokeWidth: 3
    }

    Loader {
        anchors.fill: parent
        active: appState.ready
        sourceComponent: appState.sessionKnown ? sessionPage : launchPage
    }

    Component {
        id: launchPage
        LaunchPage {}
    }

    Component {
        id: sessionPage
        QelEmptyState {
            objectName: appState.signedIn ? "signedInPlaceholder" : "signInPlaceholder"
            icon: "栖"
            title: appState.signedIn ? appState.userName : L10n.pick("登录", "Sign in")
            message: appState.signedIn ? L10n.pick("已登录。", "Signed in.")
                                    : L10n.pick("此版本还没有登录页面。", "This build has no sign-in page yet.")
        }
    }
}
