pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui
import Velmora.Privacy
import Velmora.Pages.PrivacyCenter

// The privacy centre (its texts are Chinese in both languages): the agreed documents, the
// contact address, withdrawing the consent and the agreed version.
Page {
    id: page
    objectName: "privacyCenterPage"
    property bool pushed: false

    PrivacyCenterPageState {
        id: pageState
        pushed: page.pushed
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: "隐私中心"
        canGoBack: true
        onBack: pageState.back()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        PageWidth {
            width: parent.width
            Column {
                id: column
                topPadding: 16
                spacing: 12
                Section {
                    width: parent.width
                    Repeater {
                        model: PolicyDocuments {}
                        SettingsRow {
                            // The roles through the model: a role named title would shadow the
                            // row's own title.
                            required property var model
                            objectName: "policy-" + model.key
                            width: parent ? parent.width : 0
                            icon: "§"
                            title: model.title
                            onTapped: pageState.openDocument(model.key)
                        }
                    }
                }
                Section {
                    width: parent.width
                    ListItem {
                        QelListRow {
                            objectName: "privacyContact"
                            title: "个人信息保护联系邮箱"
                            leading: IconDisc { icon: "✉"; size: 36 }
                            trailing: TextEdit {
                                text: pageState.contactEmail
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                color: QelInk.secondary
                            }
                        }
                    }
                    ListItem {
                        enabled: !pageState.busy
                        QelListRow {
                            objectName: "withdrawConsent"
                            title: "撤回隐私同意"
                            subtitle: "退出本机登录，停止联网与后台接收"
                            tappable: !pageState.busy
                            leading: IconDisc { icon: "⎋"; size: 36 }
                            onTapped: pageState.withdraw()
                        }
                    }
                }
                Text {
                    objectName: "privacyVersion"
                    x: 16
                    width: parent.width - 32
                    text: "本机已同意的政策版本：" + pageState.version
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: QelInk.secondary
                }
            }
        }
    }
}
