pragma ComponentBehavior: Bound
import QtQuick

// Only Qt Quick here, so the window reaches its first frame before the app's modules load. Its
// colour is the theme's page background, kept in step from C++ (followPageBackground).
Window {
    objectName: "mainWindow"
    width: 1280
    height: 720
    visible: false

    Loader {
        anchors.fill: parent
        // A focus scope: focused, so what the content focuses gets the keys as before.
        focus: true
        asynchronous: true
        source: "MainContent.qml"
    }
}
