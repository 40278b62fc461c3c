pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Velmora.Kit
import Velmora.Router
import Velmora.State
import Velmora.Pages.Home
import Velmora.Pages.Update
import Velmora.Pages.DesktopLogin
import Velmora.Pages.ExternalAuthorization
import Velmora.Pages.Calls
import Velmora.App

// The signed-in app's root: the routed pages inside the app-wide layers, outermost first:
// the haptics switch, the call layer, the desktop and device
// sign-in layers, the update layer, the incoming-share layer, the external-authorization
// layer, the web bubble, and innermost a tap anywhere clears the keyboard focus.
Item {
    id: app
    objectName: "velmoraApp"

    VelmoraAppState {
        id: appState
        window: app.Window.window
        foreground: app.Window.window !== null && app.Window.window.visible
                    && app.Window.window.visibility !== Window.Minimized
        onSnackBar: text => {
            snack.text = text
            shown.restart()
        }
    }
    Binding {
        target: app.Window.window
        when: app.Window.window !== null
        property: "title"
        value: appState.title
    }
    // Adaptive pages swap without animation on a window of the two-pane layout.
    Binding {
        target: appState.router
        property: "wide"
        value: app.width >= 720
    }

    QelHapticsScope {
        anchors.fill: parent
        hapticsEnabled: AppSettings.haptics

        CallLayer {
            anchors.fill: parent

            DesktopLoginLayer {
                anchors.fill: parent

                DeviceLoginLayer {
                    anchors.fill: parent

                    UpdateLayer {
                        anchors.fill: parent

                        IncomingShareLayer {
                            anchors.fill: parent

                            ExternalAuthorizationLayer {
                                anchors.fill: parent

                                WebBubble {
                                    anchors.fill: parent

                                    Item {
                                        id: focusCatcher
                                        anchors.fill: parent
                                        TapHandler { onTapped: focusCatcher.forceActiveFocus() }

                                        PageStack {
                                            objectName: "rootPages"
                                            anchors.fill: parent
                                            stack: appState.router.rootStack
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The app-wide snack bar: plain text for 4 seconds at the bottom.
    Rectangle {
        id: snack
        objectName: "appSnackBar"
        property string text
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(label.implicitWidth + 48, app.width - 32)
        height: label.implicitHeight + 28
        radius: QelTheme.comp.snackRadius
        color: QelTheme.tokens.dark ? "#F2F2F7" : "#1C1C1E"
        opacity: shown.running ? 1 : 0
        visible: opacity > 0
        z: 800
        Behavior on opacity { NumberAnimation { duration: QelTheme.motion.duration(180) } }
        Text {
            id: label
            anchors.centerIn: parent
            width: parent.width - 48
            text: snack.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.dark ? "#1C1C1E" : "#FFFFFF"
        }
        Timer { id: shown; interval: 4000 }
    }
}
