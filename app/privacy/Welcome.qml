pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Privacy

// The consent screen (Chinese only): what the app does with personal information, the policy
// documents, and the two decisions.
Page {
    id: page
    objectName: "privacyWelcome"
    required property PrivacyConsent consent
    signal openDocument(string key)

    WelcomeState {
        id: state
        consent: page.consent
    }

    header: ToolBar {
        Text {
            anchors.centerIn: parent
            text: "栖木邻里 · 隐私保护"
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.comp.appBarTitle.size
            font.weight: QelTheme.comp.appBarTitle.weight
            color: QelTheme.tokens.ink
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: (scroller.width - width) / 2
            y: 24
            width: Math.min(680, scroller.width - 48)
            spacing: 16

            Text {
                objectName: "privacyHeading"
                width: parent.width
                text: state.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.titleLarge.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            Text {
                width: parent.width
                text: state.summary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.7
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.inkSecondary
            }
            QelGroup {
                width: parent.width + 24
                x: -12
                Repeater {
                    model: PolicyDocuments {}
                    ItemDelegate {
                        id: row
                        required property string key
                        required property string title
                        objectName: "policyDocument-" + key
                        width: parent ? parent.width : 0
                        text: title
                        onClicked: page.openDocument(row.key)
                        Text {
                            anchors.right: parent.right
                            anchors.rightMargin: QelTheme.comp.listInsetH
                            anchors.verticalCenter: parent.verticalCenter
                            text: "›"
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            color: QelTheme.tokens.inkTertiary
                        }
                    }
                }
            }
            Text {
                objectName: "privacyError"
                width: parent.width
                visible: state.error.length > 0
                text: state.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.scheme.error
            }
            Button {
                objectName: "privacyAccept"
                width: parent.width
                text: "同意协议与隐私政策，进入应用"
                enabled: !state.busy
                onClicked: state.accept()
            }
            Button {
                objectName: "privacyDecline"
                width: parent.width
                outlined: true
                text: "不同意，保持离线阅读"
                enabled: !state.busy
                onClicked: state.decline()
            }
            Text {
                objectName: "privacyFooter"
                width: parent.width
                text: state.footer
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                lineHeight: 1.5
                font.pixelSize: QelTheme.text.bodySmall.size
                color: QelTheme.tokens.inkTertiary
            }
        }
    }
}
