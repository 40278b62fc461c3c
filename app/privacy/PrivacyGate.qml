import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Privacy

// The root of the window: the real app (made from `application`) only while the consent is
// given, otherwise the consent app. Switching replaces the whole tree below the gate, so
// accepting builds the app from scratch and declining disposes it.
Item {
    id: gate
    required property PrivacyConsent consent
    property Component application

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: gate.consent.accepted ? acceptedApplication : offlinePrivacy
    }

    Component {
        id: acceptedApplication
        Loader {
            objectName: "accepted-application"
            sourceComponent: gate.application
        }
    }

    Component {
        id: offlinePrivacy
        Rectangle {
            objectName: "offline-privacy"
            color: QelTheme.comp.pageBackground
            StackView {
                id: navigator
                objectName: "consentNavigator"
                anchors.fill: parent
                initialItem: Welcome {
                    consent: gate.consent
                    onOpenDocument: key => navigator.push(documentPage, { consent: gate.consent, documentKey: key })
                }
            }
            Component {
                id: documentPage
                PolicyDocumentPage {
                    onBack: navigator.pop()
                }
            }
        }
    }
}
