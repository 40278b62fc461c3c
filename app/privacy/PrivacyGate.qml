import QtQuick
import Velmora.Privacy

// The root of the window: the real app (made from `application`) only while the consent is
// given, otherwise the consent app. Switching replaces the whole tree below the gate, so
// accepting builds the app from scratch and declining disposes it.
Item {
    id: gate
    required property PrivacyConsent consent
    property Component application

    Loader {
        objectName: "accepted-application"
        anchors.fill: parent
        active: gate.consent.accepted
        sourceComponent: gate.application
    }

    Loader {
        id: offline
        objectName: "offline-privacy"
        anchors.fill: parent
        readonly property bool shown: !gate.consent.accepted
        onShownChanged: offline.load()
        Component.onCompleted: offline.load()
        function load() {
            if (offline.shown)
                offline.setSource(Qt.resolvedUrl("ConsentApp.qml"), { consent: gate.consent })
            else
                offline.source = ""
        }
    }
}
