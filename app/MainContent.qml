import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Privacy
import Velmora.Ui
import Velmora.App

// What the main window shows, loaded once the window is up so that these imports are not
// resolved before its first frame.
Item {
    Loader {
        id: content
        anchors.fill: parent
        enabled: !host.covering && !overlays.covering
        // Built across frames, so the screen fills in as it is made.
        asynchronous: true
        sourceComponent: Startup.phase === Startup.Ready ? gate
                       : Startup.phase === Startup.Failed ? failure : null
    }

    Component {
        id: gate
        PrivacyGate {
            consent: Startup.consent
            application: Component { AuthorizedApp {} }
        }
    }

    // Start-up could not open what the app needs; say so instead of showing an empty window.
    Component {
        id: failure
        QelEmptyState {
            objectName: "startupFailure"
            icon: "!"
            title: L10n.pick("栖木邻里无法启动", "Qimu Linli could not start")
            message: Startup.failure
            Button {
                text: L10n.pick("退出", "Quit")
                onClicked: Qt.exit(1)
            }
        }
    }

    // Full pages pushed above the app, and the app's prompts beyond the kit's overlays.
    UiHost { id: host; enabled: !overlays.covering }
    QelOverlayHost { id: overlays }
}
