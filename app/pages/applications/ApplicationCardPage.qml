pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "应用号二维码": the application's card with the QR code of its share link, to share or save
// as "application_qrcode.png". The card keeps its white and dark ink in every theme.
Page {
    id: page
    objectName: "applicationCardPage"
    property string publicId
    property string name

    ApplicationCardState {
        id: pageState
        publicId: page.publicId
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("应用号二维码", "Application QR code")
        canGoBack: true
        onBack: Views.popPage()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            y: 24
            width: parent.width
            spacing: 16
            Rectangle {
                id: card
                objectName: "applicationQrCard"
                readonly property color ink: "#1C1B22"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 320
                height: cardColumn.implicitHeight + 48
                radius: 16
                color: "#FFFFFF"
                Column {
                    id: cardColumn
                    x: 24
                    y: 24
                    width: card.width - 48
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "▦"
                        font.pixelSize: 48
                        color: card.ink
                    }
                    Item { width: 1; height: 12 }
                    Text {
                        objectName: "applicationCardName"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: page.name
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        color: card.ink
                    }
                    Item { width: 1; height: 16 }
                    QrCode {
                        objectName: "applicationCardCode"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 240
                        height: 240
                        text: pageState.qrText
                        quietZone: 0
                        margin: 8
                        color: card.ink
                    }
                    Item { width: 1; height: 16 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: L10n.pick("扫码查看应用号介绍，自主选择是否关注", "Scan to view this application and choose whether to follow")
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#75747F"
                    }
                }
            }
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, shareButton.implicitWidth + saveButton.implicitWidth + 12)
                spacing: 12
                Button {
                    id: shareButton
                    objectName: "applicationCardShare"
                    highlighted: true
                    enabled: !pageState.busy
                    text: "⇪  " + L10n.pick("分享", "Share")
                    onClicked: pageState.share(card, shareButton, page.name)
                }
                Button {
                    id: saveButton
                    objectName: "applicationCardSave"
                    outlined: true
                    enabled: !pageState.busy
                    text: "⤓  " + L10n.pick("保存图片", "Save image")
                    onClicked: pageState.save(card)
                }
            }
        }
    }
}
