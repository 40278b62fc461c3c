pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// A post as a card with the QR code of its link, to share or save as a picture. The card keeps
// its own fixed colours in light and dark mode so the picture always looks the same.
Page {
    id: page
    objectName: "communitySharePage"
    property CommunitySharePageState pageState

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("分享图片", "Share image")
        canGoBack: true
        onBack: Views.popPage()
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            y: 24
            width: parent.width
            spacing: 16
            Rectangle {
                id: card
                objectName: "communityShareCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 320
                height: cardBody.implicitHeight + 24 + 16
                radius: 16
                color: "#FFFFFF"
                Column {
                    id: cardBody
                    x: 24
                    y: 24
                    width: parent.width - 48
                    Text {
                        visible: page.pageState !== null && page.pageState.author.length > 0
                        width: parent.width
                        text: page.pageState ? page.pageState.author : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        color: "#75747F"
                    }
                    Item { visible: page.pageState !== null && page.pageState.author.length > 0; width: 1; height: 8 }
                    Text {
                        width: parent.width
                        text: page.pageState ? page.pageState.title : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 3
                        lineHeight: 1.3
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        color: "#1C1B22"
                    }
                    Item { visible: excerptText.visible; width: 1; height: 8 }
                    Text {
                        id: excerptText
                        visible: text.length > 0
                        width: parent.width
                        text: page.pageState ? page.pageState.excerpt : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 4
                        lineHeight: 1.4
                        font.pixelSize: 14
                        color: "#1C1B22"
                    }
                    Item { width: 1; height: 8 }
                    Text {
                        width: parent.width
                        text: page.pageState ? page.pageState.place : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        color: "#75747F"
                    }
                    Item { width: 1; height: 16 }
                    QrCode {
                        objectName: "communityShareQr"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 200
                        height: 200
                        text: page.pageState ? page.pageState.qrText : ""
                        quietZone: 0
                        margin: 8
                        color: "#1C1B22"
                    }
                    Item { width: 1; height: 12 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.pick("扫码查看具体信息", "Scan the code to view this post")
                        font.pixelSize: 14
                        color: "#75747F"
                    }
                }
            }
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 48, shareButton.implicitWidth + saveButton.implicitWidth + 12)
                spacing: 12
                Button {
                    id: shareButton
                    objectName: "communityShareButton"
                    highlighted: true
                    enabled: page.pageState !== null && !page.pageState.busy
                    text: "⇪  " + L10n.pick("分享", "Share")
                    onClicked: page.pageState.share(card, shareButton)
                }
                Button {
                    id: saveButton
                    objectName: "communityShareSave"
                    flat: true
                    enabled: page.pageState !== null && !page.pageState.busy
                    text: "⤓  " + L10n.pick("保存图片", "Save image")
                    onClicked: page.pageState.save(card)
                }
            }
        }
    }
}
