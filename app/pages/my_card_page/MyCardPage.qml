pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.MyCard

// The user's QR card, to share or save as a picture; the menu resets it, after which old
// cards no longer add the user.
Page {
    id: page
    objectName: "myCardPage"

    MyCardPageState { id: pageState }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("我的二维码", "My QR code")
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            QelMenuButton {
                objectName: "myCardMenu"
                tooltip: L10n.pick("更多", "More")
                glyph: "⋯"
                enabled: !pageState.busy
                items: [
                    QelMenuEntry { label: L10n.pick("重置二维码", "Reset QR code"); value: 0 }
                ]
                onSelected: value => pageState.reset()
            }
        ]
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Loading
    }
    FailureState {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Error
        failure: pageState.face.failure
        retry: () => pageState.retry()
    }
    Flickable {
        objectName: "myCardBody"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            y: 24
            width: parent.width
            spacing: 16
            QrCard {
                id: card
                objectName: "myCard"
                anchors.horizontalCenter: parent.horizontalCenter
                height: implicitHeight
                title: pageState.name
                qrText: pageState.qrText
                hint: pageState.caption
                Avatar { size: 56; name: pageState.name; seed: pageState.userId; url: pageState.avatar }
            }
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, shareButton.implicitWidth + saveButton.implicitWidth + 12)
                spacing: 12
                Button {
                    id: shareButton
                    objectName: "myCardShare"
                    enabled: !pageState.busy
                    text: "⇪  " + L10n.pick("分享", "Share")
                    onClicked: pageState.share(card, shareButton)
                }
                Button {
                    id: saveButton
                    objectName: "myCardSave"
                    outlined: true
                    enabled: !pageState.busy
                    text: "⤓  " + L10n.pick("保存图片", "Save image")
                    onClicked: pageState.save(card)
                }
            }
        }
    }
}
