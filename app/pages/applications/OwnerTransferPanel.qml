pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// The change of owner on the owner's members page: the code to scan in the two scan steps, the
// new owner's account, the final confirmation, and the cancel of a running change.
Column {
    id: root
    required property string applicationId
    spacing: 10

    OwnerTransferPanelState {
        id: panel
        applicationId: root.applicationId
    }

    Row {
        spacing: 8
        Text {
            text: "⇄"
            font.pixelSize: QelTheme.text.titleMedium.size
            color: QelTheme.scheme.primary
        }
        Text {
            text: L10n.pick("更换所有者", "Transfer ownership")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleSmall.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
    }
    Text {
        width: parent.width
        text: L10n.pick("更换后将移交应用号的所有权，请谨慎操作。", "Ownership will move to another account. Proceed with care.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodySmall.size
        color: Design.tones.warning
    }
    Text {
        objectName: "transferError"
        visible: panel.errorText.length > 0
        width: parent.width
        text: panel.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodySmall.size
        color: QelTheme.scheme.error
    }
    QrCode {
        objectName: "transferQr"
        visible: panel.showQr
        width: visible ? 180 : 0
        height: width
        text: panel.qrText
        margin: 8
    }
    Text {
        objectName: "transferHint"
        width: parent.width
        text: panel.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelTheme.tokens.ink
    }
    LabeledField {
        visible: panel.showField
        width: parent.width
        label: L10n.pick("新所有者账号", "New owner")
        TextField {
            objectName: "transferAccount"
            width: parent ? parent.width : 0
            enabled: !panel.busy
            maximumLength: 50
            text: panel.account
            onTextEdited: panel.account = text
        }
    }
    Row {
        spacing: 8
        Button {
            objectName: "transferAction"
            visible: panel.actionVisible
            highlighted: !panel.actionOutlined
            enabled: panel.actionEnabled
            text: panel.actionLabel
            onClicked: panel.act()
        }
        Button {
            objectName: "transferCancel"
            visible: panel.showCancel
            flat: true
            enabled: !panel.busy
            text: L10n.pick("取消更换", "Cancel transfer")
            onClicked: panel.cancelTransfer()
        }
    }
}
