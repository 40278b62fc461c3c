pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.QrLogin

// "Confirm browser sign-in": the scanned computer's request, compared by its six-digit code
// and approved or rejected.
Page {
    id: page
    objectName: "qrLoginPage"
    // The scanned code.
    property string codeId
    property string codeSecret

    QrLoginPageState { id: pageState }
    Component.onCompleted: pageState.open(page.codeId, page.codeSecret)

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("确认电脑网页登录", "Confirm browser sign-in")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        sideMargin: 24
        spacing: 12
        Text {
            width: parent ? parent.width : 0
            horizontalAlignment: Text.AlignHCenter
            text: "🖥"
            font.pixelSize: 40
        }
        Repeater {
            model: [pageState.host,
                    L10n.pick("仅确认你正在使用的电脑。不要扫描他人发来的登录二维码。",
                              "Only approve the computer you are using. Do not scan sign-in codes sent by other people.")]
            Text {
                required property string modelData
                width: parent ? parent.width : 0
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.ink
            }
        }
        QelSpinner {
            visible: pageState.busy
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        }
        Text {
            objectName: "qrLoginError"
            visible: pageState.face.errorText.length > 0
            width: parent ? parent.width : 0
            text: pageState.face.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: QelTheme.tokens.danger
        }
        Section {
            visible: pageState.face.hasDetails
            height: visible ? implicitHeight : 0
            Repeater {
                model: [
                    { title: L10n.pick("电脑", "Computer"), value: pageState.face.deviceName },
                    { title: L10n.pick("来源 IP", "IP address"), value: pageState.face.ip }
                ]
                ListItem {
                    id: detailRow
                    required property var modelData
                    width: parent ? parent.width : 0
                    QelListRow {
                        title: detailRow.modelData.title
                        subtitle: detailRow.modelData.value
                    }
                }
            }
            ListItem {
                QelListRow {
                    objectName: "qrLoginCode"
                    title: L10n.pick("核对码", "Matching code")
                    trailing: Text {
                        text: pageState.face.code
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        font.letterSpacing: 4
                        color: Design.tones.ink
                    }
                }
            }
        }
        SecurityHint {
            visible: pageState.face.hasDetails
            width: parent ? parent.width : 0
            height: visible ? implicitHeight : 0
            text: L10n.pick("请核对电脑上显示的六位数字。", "Check that these six digits match your computer.")
        }
        QelSubmitButton {
            objectName: "qrLoginApprove"
            visible: pageState.face.offersDecisions
            width: parent ? parent.width : 0
            enabled: !pageState.busy
            label: L10n.pick("确认登录", "Confirm sign-in")
            onPressed: pageState.decide("approve")
        }
        QelSubmitButton {
            objectName: "qrLoginRetryDecision"
            visible: pageState.face.offersRetryDecision
            width: parent ? parent.width : 0
            label: L10n.pick("重试刚才的确认操作", "Retry the same decision")
            onPressed: pageState.decide(pageState.pendingDecision)
        }
        Button {
            objectName: "qrLoginReject"
            visible: pageState.face.offersDecisions || pageState.face.offersReject
            flat: true
            enabled: !pageState.busy
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            text: L10n.pick("拒绝登录", "Reject sign-in")
            onClicked: pageState.decide("reject")
        }
        Text {
            objectName: "qrLoginOutcome"
            visible: pageState.face.outcome.length > 0
            width: parent ? parent.width : 0
            horizontalAlignment: Text.AlignHCenter
            text: pageState.face.outcome
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Design.tones.ink
        }
        Button {
            objectName: "qrLoginReload"
            visible: pageState.face.offersReload
            flat: true
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            text: L10n.pick("重试", "Retry")
            onClicked: pageState.load()
        }
    }
}
