pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.SignIn

// "/legal": the terms of service and the privacy policy.
Rectangle {
    id: page
    objectName: "accountLegalPage"
    color: QelTheme.comp.pageBackground

    AccountLegalPageState { id: pageState }

    QelAppBar {
        id: bar
        width: parent.width
        title: L10n.pick("用户协议与隐私政策", "Terms and privacy policy")
        canGoBack: true
        onBack: pageState.back()
    }

    Column {
        id: content
        anchors.top: bar.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 32, 720)
        x: (parent.width - width) / 2
        spacing: 8

        QelSegmented {
            id: switcher
            objectName: "legalSwitch"
            width: parent.width
            segments: pageState.documents
            value: pageState.selected
            onChanged: v => pageState.selected = v
        }

        Item {
            width: parent.width
            height: parent.height - switcher.height - 8

            LoadingState { anchors.centerIn: parent; visible: pageState.loading }
            Column {
                anchors.centerIn: parent
                visible: pageState.failed
                spacing: 8
                Text {
                    objectName: "legalError"
                    text: pageState.errorText
                    textFormat: Text.PlainText
                    color: QelInk.secondary
                }
                Button {
                    objectName: "legalRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.pick("重试", "Retry")
                    onClicked: pageState.retry()
                }
            }
            Repeater {
                model: pageState.loading || pageState.failed ? [] : pageState.documents
                LegalDocument {
                    required property choiceValue modelData
                    objectName: modelData.value === 0 ? "legal_terms" : "legal_privacy"
                    anchors.fill: parent
                    visible: pageState.selected === modelData.value
                    version: pageState.version
                    paragraphs: modelData.value === 0 ? pageState.terms : pageState.privacy
                }
            }
        }
    }
}
