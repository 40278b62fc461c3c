pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// "选择领取人": the group's members but the signed-in user; a tap pops with the user id.
Page {
    id: page
    objectName: "packetMemberPage"
    property PacketMemberPickState pageState

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("选择领取人", "Choose who gets it")
        canGoBack: true
        onBack: Views.popPage()
    }

    ListView {
        anchors.fill: parent
        clip: true
        model: page.pageState ? page.pageState.members : []
        delegate: QelPressable {
            id: memberRow
            required property var modelData
            objectName: "packetMember_" + modelData.userId
            tappable: true
            width: ListView.view.width
            height: 60
            onTapped: Views.popPage(memberRow.modelData.userId)
            Row {
                x: 16
                height: memberRow.height
                spacing: 12
                QelAvatar {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 40
                    name: memberRow.modelData.name
                    seed: memberRow.modelData.userId
                    image: memberRow.modelData.avatar
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: memberRow.width - 100
                    text: memberRow.modelData.name
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
            }
        }
    }
}
