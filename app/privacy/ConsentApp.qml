pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Privacy

// The small separate app shown while consent is missing: the consent screen, from which the
// policy documents open on its own navigator.
Rectangle {
    id: app
    required property PrivacyConsent consent
    color: QelTheme.comp.pageBackground

    StackView {
        id: navigator
        objectName: "consentNavigator"
        anchors.fill: parent
        initialItem: Welcome {
            consent: app.consent
            onOpenDocument: key => navigator.push(Qt.resolvedUrl("PolicyDocumentPage.qml"),
                                                  { consent: app.consent, documentKey: key })
        }
    }
}
