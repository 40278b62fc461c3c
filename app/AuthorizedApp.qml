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

    AuthorizedAppState { id: state }

    QelSpinner {
        objectName: "authorizedAppLoading"
        anchors.centerIn: parent
        visible: !state.ready
        size: 32
        strokeWidth: 3
    }

    Loader {
        anchors.fill: parent
        active: state.ready
        sourceComponent: state.sessionKnown ? sessionPage : launchPage
    }

    Component {
        id: launchPage
        LaunchPage {}
    }

    Component {
        id: sessionPage
        QelEmptyState {
            objectName: state.signedIn ? "signedInPlaceholder" : "signInPlaceholder"
            icon: "栖"
            title: state.signedIn ? state.userName : L10n.pick("登录", "Sign in")
            message: state.signedIn ? L10n.pick("已登录。", "Signed in.")
                                    : L10n.pick("此版本还没有登录页面。", "This build has no sign-in page yet.")
        }
    }
}
