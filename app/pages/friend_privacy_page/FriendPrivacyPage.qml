import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.FriendPrivacy

// Not bound: Qt 6.4 makes no bound component in AsyncView's loader.
// Friend privacy: the approval switch and the way to the ways and the blocked contacts, or
// (ways) the switches of the five ways to add the user. Switches show the stored values only.
Page {
    id: page
    objectName: page.ways ? "friendWaysPage" : "friendPrivacyPage"
    property bool ways: false
    property bool pushed: false

    FriendPrivacyPageState {
        id: pageState
        ways: page.ways
        pushed: page.pushed
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: page.ways ? L10n.pick("添加我的方式", "Ways to add me") : L10n.pick("隐私 · 朋友权限", "Privacy · Friends")
        canGoBack: true
        onBack: pageState.back()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.retry()
        content: Component {
            Flickable {
                contentHeight: column.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                PageWidth {
                    width: parent.width
                    Column {
                        id: column
                        topPadding: 16
                        spacing: 12
                        QelProgress {
                            objectName: "friendPrivacyProgress"
                            visible: pageState.busy
                            width: parent.width
                            barHeight: 3
                        }
                        Section {
                            visible: !page.ways
                            width: parent.width
                            SwitchRow {
                                objectName: "requireApproval"
                                width: parent ? parent.width : 0
                                title: L10n.pick("加我为朋友时需要验证", "Require approval to add me")
                                subtitle: L10n.pick("只有你同意申请，对方才能成为你的好友", "New friends need your approval")
                                checked: pageState.requireApproval
                                enabled: !pageState.busy
                                onFlipped: on => pageState.change("require_approval", on)
                            }
                        }
                        Section {
                            visible: !page.ways
                            width: parent.width
                            SettingsRow {
                                objectName: "friendWaysRow"
                                width: parent ? parent.width : 0
                                title: L10n.pick("添加我的方式", "Ways to add me")
                                onTapped: pageState.openWays()
                            }
                            SettingsRow {
                                objectName: "blacklistRow"
                                width: parent ? parent.width : 0
                                title: L10n.pick("黑名单", "Blocked contacts")
                                value: String(pageState.blockedCount)
                                onTapped: pageState.openBlacklist()
                            }
                        }
                        Section {
                            visible: page.ways
                            width: parent.width
                            Repeater {
                                model: pageState.wayRows
                                SwitchRow {
                                    required property friendWayValue modelData
                                    objectName: "way-" + modelData.key
                                    width: parent ? parent.width : 0
                                    title: modelData.title
                                    subtitle: modelData.subtitle
                                    checked: modelData.checked
                                    enabled: modelData.enabled
                                    onFlipped: on => pageState.change(modelData.key, on)
                                }
                            }
                            SettingsRow {
                                objectName: "verifyPhoneRow"
                                visible: pageState.showsPhoneRow
                                width: parent ? parent.width : 0
                                icon: "☎"
                                title: L10n.pick("验证或更换手机号", "Verify or change phone number")
                                onTapped: pageState.openPhone()
                            }
                        }
                        Text {
                            objectName: "friendWaysNote"
                            visible: page.ways
                            x: 16
                            width: parent.width - 32
                            text: pageState.note
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: QelInk.secondary
                        }
                    }
                }
            }
        }
    }
}
