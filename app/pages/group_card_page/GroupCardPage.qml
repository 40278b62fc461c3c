pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.GroupCard

// The group's QR card, to share or save as a picture; the menu sets a new validity, which
// replaces the code.
Page {
    id: page
    objectName: "groupCardPage"
    property real roomId: 0

    GroupCardPageState { id: pageState; roomId: page.roomId }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("群二维码", "Group QR code")
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            QelMenuButton {
                objectName: "groupCardMenu"
                tooltip: L10n.pick("更多", "More")
                glyph: "⋯"
                enabled: !pageState.busy
                items: [
                    QelMenuEntry { label: L10n.pick("设置有效期", "Validity"); value: 0 }
                ]
                onSelected: value => pageState.chooseValidity()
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
        objectName: "groupCardBody"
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
                objectName: "groupCard"
                anchors.horizontalCenter: parent.horizontalCenter
                height: implicitHeight
                title: pageState.title
                qrText: pageState.qrText
                hint: pageState.hint
                caption: pageState.validity
                GroupAvatar { size: 56; members: pageState.faces.members; seed: page.roomId }
            }
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, shareButton.implicitWidth + saveButton.implicitWidth + 12)
                spacing: 12
                Button {
                    id: shareButton
                    objectName: "groupCardShare"
                    enabled: !pageState.busy
                    text: "⇪  " + L10n.pick("分享", "Share")
                    onClicked: pageState.share(card, shareButton)
                }
                Button {
                    id: saveButton
                    objectName: "groupCardSave"
                    outlined: true
                    enabled: !pageState.busy
                    text: "⤓  " + L10n.pick("保存图片", "Save image")
                    onClicked: pageState.save(card)
                }
            }
        }
    }
}
