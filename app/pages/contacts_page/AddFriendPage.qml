pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Contacts

// Find a user by full account name or mainland phone number, then add them or open the chat.
Page {
    id: page
    objectName: "addFriendPage"

    AddFriendPageState {
        id: pageState
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("添加朋友", "Add friend")
        canGoBack: true
        onBack: Views.popPage()
    }

    PageWidth {
        anchors.fill: parent
        Column {
            width: parent ? parent.width : 0
            padding: 16
            spacing: 14
            QelSegmented {
                objectName: "addFriendMode"
                width: parent.width - 32
                segments: [{ label: L10n.pick("账号", "Account"), value: false },
                           { label: L10n.pick("手机号", "Phone number"), value: true }]
                value: pageState.byPhone
                onChanged: value => { pageState.byPhone = value; field.input.forceActiveFocus() }
            }
            Row {
                width: parent.width - 32
                spacing: 10
                QelTextInput {
                    id: field
                    objectName: "addFriendField"
                    inputKey: "addFriendInput"
                    width: parent.width - find.width - 10
                    text: pageState.query
                    maxLength: pageState.maxLength
                    hideCounter: true
                    autocorrect: false
                    enableSuggestions: false
                    autofocus: true
                    icon: "⌕"
                    hint: pageState.byPhone ? L10n.pick("完整手机号（中国大陆）", "Full phone number (mainland China)")
                                            : L10n.pick("输入对方的完整账号", "Enter their full account name")
                    inputMethodHints: pageState.byPhone ? Qt.ImhDialableCharactersOnly : Qt.ImhSensitiveData
                    onEdited: text => pageState.query = text
                    onSubmitted: pageState.find()
                }
                Button {
                    id: find
                    objectName: "addFriendFind"
                    implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
                    implicitHeight: 52
                    enabled: !pageState.busy
                    text: L10n.pick("查找", "Find")
                    onClicked: pageState.find()
                }
            }
            Text {
                objectName: "addFriendMine"
                visible: pageState.myAccount.length > 0
                text: L10n.pick("我的账号：", "My account: ") + pageState.myAccount
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: QelInk.secondary
            }
            Item { width: 1; height: 8 }
            LoadingState {
                visible: pageState.busy && !pageState.hasResult
                width: parent.width - 32
                height: 120
            }
            EmptyState {
                objectName: "addFriendNotFound"
                visible: pageState.notFound && !pageState.busy
                width: parent.width - 32
                height: 220
                icon: "⌕"
                title: L10n.pick("没有找到该账号", "No account with that name")
            }
            QelCard {
                objectName: "addFriendResult"
                visible: pageState.hasResult
                width: parent.width - 32
                implicitHeight: result.implicitHeight + 32
                Column {
                    id: result
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 14
                    Row {
                        width: parent.width
                        spacing: 14
                        Avatar {
                            size: 56
                            name: pageState.resultName
                            seed: pageState.resultId
                            url: pageState.resultAvatar
                        }
                        Column {
                            width: parent.width - 70
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text {
                                objectName: "addFriendName"
                                width: parent.width
                                text: pageState.resultName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: QelTheme.text.titleMedium.size
                                font.weight: Font.DemiBold
                                color: QelTheme.tokens.ink
                            }
                            Text {
                                visible: text.length > 0
                                width: parent.width
                                text: pageState.resultSignature
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 4
                                elide: Text.ElideRight
                                font.pixelSize: QelTheme.text.bodyMedium.size
                                color: QelInk.secondary
                            }
                        }
                    }
                    QelSubmitButton {
                        objectName: "addFriendAction"
                        width: parent.width
                        enabled: pageState.actionEnabled
                        label: (pageState.isContact ? "✉  " : "+  ") + pageState.actionLabel
                        onPressed: pageState.act()
                    }
                }
            }
        }
    }
}
