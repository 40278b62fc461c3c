pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// An application's profile ("/applications/:publicId/profile"): who it is, its certification,
// follow, message, shop and city posts, then its card and recommending it. A pull reloads.
Page {
    id: page
    objectName: "applicationProfilePage"
    property string publicId

    ProfileState {
        id: pageState
        publicId: page.publicId
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.name
        canGoBack: true
        onBack: Views.popPage()
    }

    readonly property bool loadingNow: pageState.loading
    onLoadingNowChanged: if (!loadingNow) refresh.refreshing = false
    QelRefresh {
        id: refresh
        anchors.fill: parent
        onRefreshRequested: pageState.load()
        Flickable {
            id: list
            objectName: "profileList"
            clip: true
            contentHeight: body.height + 24
            boundsBehavior: Flickable.DragOverBounds
            PageWidth {
                id: body
                width: list.width
                height: column.implicitHeight
                Column {
                    id: column
                    spacing: 0
                    ApplicationStatus {
                        width: parent.width
                        busy: pageState.busy
                        errorText: pageState.errorText
                        retryVisible: pageState.retryVisible
                        onRetry: pageState.retry()
                    }
                    QelProgress {
                        width: parent.width
                        barHeight: 3
                        opacity: pageState.loading ? 1 : 0
                    }
                    Text {
                        objectName: "profileFrame"
                        visible: !pageState.hasRecord
                        width: parent.width
                        topPadding: 48
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: pageState.frameText
                        textFormat: Text.PlainText
                        color: Design.tones.inkSecondary
                    }
                    Column {
                        visible: pageState.hasRecord
                        x: 12
                        width: parent.width - 24
                        topPadding: 24
                        spacing: 8
                        Avatar {
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: 80
                            name: pageState.name
                            seed: pageState.seed
                            url: pageState.avatar
                        }
                        Text {
                            objectName: "profileName"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: pageState.name
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.titleLarge.size
                            font.weight: Font.Bold
                            color: QelTheme.tokens.ink
                        }
                        ApplicationCertificationTag {
                            anchors.horizontalCenter: parent.horizontalCenter
                            tag: pageState.certificationTag
                        }
                        Text {
                            visible: pageState.description.length > 0
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: pageState.description
                            textFormat: Text.PlainText
                            color: Design.tones.inkSecondary
                        }
                        Item { width: 1; height: 8 }
                        Section {
                            width: parent.width
                            ListItem {
                                objectName: "profileCertification"
                                width: parent ? parent.width : 0
                                QelListRow {
                                    title: L10n.pick("认证", "Certification")
                                    subtitle: pageState.certificationLine
                                    leading: IconDisc { icon: "✔"; size: 36 }
                                }
                            }
                        }
                        Item { width: 1; height: 12 }
                        Section {
                            width: parent.width
                            // The switch shows the stored value: a flip asks the state and
                            // puts the binding back.
                            ListItem {
                                objectName: "profileFollow"
                                width: parent ? parent.width : 0
                                QelListRow {
                                    title: L10n.pick("关注", "Follow")
                                    tappable: pageState.followEnabled
                                    onTapped: pageState.follow()
                                    leading: IconDisc { icon: pageState.following ? "♥" : "♡"; size: 36 }
                                    trailing: Switch {
                                        objectName: "profileFollowSwitch"
                                        enabled: pageState.followEnabled
                                        checked: pageState.following
                                        onToggled: {
                                            checked = Qt.binding(() => pageState.following)
                                            pageState.follow()
                                        }
                                    }
                                }
                            }
                            SettingsRow {
                                objectName: "profileMessage"
                                visible: pageState.showMessage
                                width: parent ? parent.width : 0
                                icon: "💬"
                                title: L10n.pick("发消息", "Message")
                                tappable: !pageState.running
                                onTapped: pageState.message()
                            }
                            SettingsRow {
                                objectName: "profileShop"
                                visible: pageState.showShop
                                width: parent ? parent.width : 0
                                icon: "🏪"
                                title: L10n.pick("进店", "Shop")
                                onTapped: pageState.openShop()
                            }
                            SettingsRow {
                                objectName: "profilePosts"
                                width: parent ? parent.width : 0
                                icon: "📰"
                                title: L10n.pick("城市圈内容", "City posts")
                                onTapped: pageState.openPosts()
                            }
                        }
                        Item { width: 1; height: 12 }
                        Section {
                            width: parent.width
                            SettingsRow {
                                objectName: "profileCard"
                                width: parent ? parent.width : 0
                                icon: "▦"
                                title: L10n.pick("应用号名片", "Application card")
                                onTapped: pageState.openCard()
                            }
                            SettingsRow {
                                objectName: "profileRecommend"
                                visible: pageState.showRecommend
                                width: parent ? parent.width : 0
                                icon: "⇪"
                                title: L10n.pick("推荐给好友", "Recommend to friends")
                                onTapped: pageState.recommend()
                            }
                        }
                    }
                }
            }
        }
    }
}
