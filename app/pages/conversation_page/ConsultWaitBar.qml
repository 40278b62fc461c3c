pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Conversation

// Replaces the composer of a business room that cannot be answered now.
Rectangle {
    id: root
    objectName: "consult-wait-bar"
    property ConversationPageState pageState
    implicitHeight: column.implicitHeight + 24
    color: QelTheme.tokens.surface

    Rectangle { width: parent.width; height: 0.5; color: QelTheme.tokens.hairline }
    Column {
        id: column
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 8
        Text {
            objectName: "consultError"
            visible: root.pageState.consultErrorText.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.pageState.consultErrorText
            font.pixelSize: 13
            color: QelTheme.tokens.danger
        }
        Row {
            width: parent.width
            spacing: 12
            Text {
                objectName: "consultWaitText"
                width: parent.width - (waitAction.visible ? waitAction.width + 12 : 0)
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.pageState.waitText
                font.pixelSize: 14
                color: QelTheme.tokens.inkSecondary
            }
            Button {
                id: waitAction
                objectName: root.pageState.consultPending ? "consultRetry" : "consultAgain"
                visible: root.pageState.consultPending || root.pageState.canConsultAgain
                enabled: !root.pageState.consultBusy
                flat: root.pageState.consultPending
                text: root.pageState.consultPending ? L10n.pick("重试", "Retry") : L10n.pick("重新发起咨询", "Consult again")
                onClicked: root.pageState.consultAction(root.pageState.consultPending ? root.pageState.pendingAction : "consult")
            }
        }
    }
}
