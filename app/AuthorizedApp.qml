import QtQuick
import Velmora.Kit
import Velmora.App

// The app behind the privacy gate: once the container has start-up's objects, the app root.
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
        sourceComponent: Component { VelmoraApp {} }
    }
}
