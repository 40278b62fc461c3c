pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Profile

// The user's own profile: photo, name, account, signature and the QR card.
Page {
    id: page
    objectName: "profilePage"

    ProfilePageState { id: pageState }

    background: QelAmbientBackground {}
    // Without a session user the page is empty: no bar and no rows.
    header: QelAppBar {
        visible: pageState.hasUser
        title: L10n.pick("个人资料", "Profile")
        canGoBack: true
        onBack: Views.popPage()
    }

    component Chevron: Text {
        text: "›"
        textFormat: Text.PlainText
        font.pixelSize: 20
        color: QelInk.tertiary
    }
    component ValueText: Text {
        property real widest: 220
        width: Math.min(implicitWidth, widest)
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelInk.secondary
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }

    QelProgress {
        objectName: "profileBusy"
        anchors.top: parent.top
        width: parent.width
        barHeight: 2
        visible: pageState.busy
        z: 1
    }
    ScrollColumn {
        anchors.fill: parent
        visible: pageState.hasUser
        sideMargin: 0
        spacing: 0
        Section {
            ListItem {
                QelListRow {
                    objectName: "profilePhoto"
                    title: L10n.pick("头像", "Photo")
                    tappable: !pageState.busy
                    onTapped: pageState.changeAvatar()
                    trailing: Row {
                        spacing: 8
                        Avatar {
                            objectName: "profileAvatar"
                            size: 56
                            name: pageState.name
                            seed: pageState.userId
                            url: pageState.avatar
                        }
                        Chevron { anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            ListItem {
                QelListRow {
                    objectName: "profileName"
                    title: L10n.pick("昵称", "Name")
                    tappable: !pageState.busy
                    onTapped: pageState.changeName()
                    trailing: Row {
                        spacing: 8
                        ValueText { text: pageState.name }
                        Chevron { anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            ListItem {
                QelListRow {
                    objectName: "profileAccount"
                    title: L10n.pick("账号", "Account")
                    tappable: true
                    onTapped: pageState.copyAccount()
                    trailing: Row {
                        spacing: 8
                        ValueText { text: pageState.account }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "⧉"
                            textFormat: Text.PlainText
                            font.pixelSize: 18
                            color: QelInk.secondary
                        }
                    }
                }
            }
            ListItem {
                QelListRow {
                    objectName: "profileSignature"
                    title: L10n.pick("个性签名", "Signature")
                    tappable: !pageState.busy && pageState.signatureLoaded
                    onTapped: pageState.changeSignature()
                    trailing: Row {
                        spacing: 8
                        ValueText { text: pageState.signatureText; widest: 240 }
                        Chevron { anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            ListItem {
                QelListRow {
                    objectName: "profileCard"
                    title: L10n.pick("我的二维码", "My QR code")
                    tappable: true
                    onTapped: pageState.openCard()
                    trailing: Row {
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "▦"
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            color: QelInk.secondary
                        }
                        Chevron { anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }
}
