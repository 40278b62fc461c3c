import QtQuick
import Velmora.Kit
import Velmora.App

// The app behind the privacy gate: once the container has start-up's objects, the app root.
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
        sourceComponent: Component { VelmoraApp {} }
    }
}
