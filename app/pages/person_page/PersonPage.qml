pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Person

// A person as the signed-in user sees them; pushed above the app, or embedded without an app
// bar in the contacts page's detail pane.
Page {
    id: page
    objectName: "personPage"
    property PersonPageArgs args: null
    property real userId: 0
    property string name
    property string avatar
    property bool embedded: false

    PersonPageState {
        id: pageState
        args: page.args
        userId: page.userId
        name: page.name
        avatar: page.avatar
        embedded: page.embedded
        onCloseRequested: Views.popPage()
    }

    component MenuButton: ToolButton {
        id: more
        objectName: "personMenuButton"
        visible: pageState.menu.length > 0
        enabled: !pageState.busy
        implicitWidth: 40
        implicitHeight: 40
        ToolTip.visible: hovered && !menu.visible
        ToolTip.text: L10n.pick("更多", "More")
        Accessible.name: ToolTip.text
        onClicked: menu.popup(more, 0, more.height)
        Text {
            anchors.centerIn: parent
            text: "⋯"
            textFormat: Text.PlainText
            font.pixelSize: 20
            color: QelTheme.tokens.ink
        }
        Menu {
            id: menu
            objectName: "personMenu"
            Repeater {
                model: pageState.menu
                MenuItem {
                    required property choiceValue modelData
                    objectName: "personMenu-" + modelData.value
                    height: 48
                    text: modelData.label
                    palette.windowText: modelData.destructive ? QelTheme.scheme.error : QelTheme.scheme.onSurface
                    onTriggered: pageState.choose(modelData.value)
                }
            }
        }
    }

    component Cell: QelPressable {
        id: cell
        property string icon
        property string label
        tappable: true
        implicitHeight: 76
        Column {
            anchors.centerIn: parent
            spacing: 6
            QelIconBadge {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: cell.icon
                size: 40
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: cell.label
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.ink
            }
        }
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        visible: !page.embedded
        height: visible ? implicitHeight : 0
        canGoBack: true
        onBack: Views.popPage()
        actions: [ MenuButton {}, Item { width: 4; height: 1 } ]
    }

    ScrollColumn {
        anchors.fill: parent
        sideMargin: 0
        spacing: 12
        Item { width: 1; height: page.embedded ? 52 : 4 }
        Item {
            width: parent.width
            implicitHeight: body.implicitHeight
            Column {
                id: body
                width: Math.min(420, parent.width - 32)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                QelCard {
                    objectName: "personHeader"
                    width: parent.width
                    padding: 16
                    implicitHeight: headerRow.implicitHeight + 32
                    Row {
                        id: headerRow
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 14
                        Avatar {
                            size: 64
                            name: pageState.displayName
                            seed: pageState.userId
                            url: pageState.avatarUrl
                        }
                        Column {
                            width: parent.width - 78 - (cardMenu.visible ? 40 : 0)
                            spacing: 4
                            Row {
                                spacing: 8
                                width: parent.width
                                TextEdit {
                                    objectName: "personName"
                                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 8 : 0))
                                    text: pageState.displayName
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    font.pixelSize: QelTheme.text.titleMedium.size
                                    font.weight: Font.DemiBold
                                    color: QelTheme.tokens.ink
                                }
                                QelBadge {
                                    id: badge
                                    objectName: "personRole"
                                    visible: pageState.roleBadge.length > 0
                                    text: pageState.roleBadge
                                }
                            }
                            Text {
                                objectName: "personNickname"
                                visible: text.length > 0
                                width: parent.width
                                text: pageState.nicknameLine
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: QelTheme.text.bodyMedium.size
                                color: QelInk.secondary
                            }
                            Text {
                                objectName: "personGroupNickname"
                                visible: text.length > 0
                                width: parent.width
                                text: pageState.groupNicknameLine
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: QelTheme.text.bodyMedium.size
                                color: QelInk.secondary
                            }
                            Text {
                                objectName: "personSignature"
                                visible: text.length > 0
                                width: parent.width
                                text: pageState.signature
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: QelTheme.text.bodyMedium.size
                                color: QelInk.secondary
                            }
                        }
                        MenuButton { id: cardMenu; visible: page.embedded && pageState.menu.length > 0 }
                    }
                }

                // A friend: remark, source, date added and the three actions.
                Column {
                    objectName: "personFriend"
                    visible: pageState.section === 0
                    width: parent.width
                    spacing: 12
                    Section {
                        width: parent.width
                        SettingsRow {
                            objectName: "personRemark"
                            width: parent ? parent.width : 0
                            title: L10n.pick("备注", "Remark")
                            value: pageState.remark
                            enabled: !pageState.busy
                            onTapped: pageState.editRemark()
                        }
                        SettingsRow {
                            objectName: "personSource"
                            width: parent ? parent.width : 0
                            title: L10n.pick("来源", "Source")
                            value: pageState.source
                            tappable: false
                        }
                        SettingsRow {
                            objectName: "personAddedOn"
                            visible: pageState.addedOn.length > 0
                            width: parent ? parent.width : 0
                            title: L10n.pick("添加时间", "Added on")
                            value: pageState.addedOn
                            tappable: false
                        }
                    }
                    QelCard {
                        width: parent.width
                        implicitHeight: 92
                        Row {
                            x: 8
                            y: 8
                            width: parent.width - 16
                            Cell {
                                objectName: "personMessage"
                                width: parent.width / 3
                                icon: "💬"
                                label: L10n.pick("发消息", "Message")
                                onTapped: pageState.message()
                            }
                            Cell {
                                objectName: "personVoiceCall"
                                width: parent.width / 3
                                icon: "📞"
                                label: L10n.pick("语音通话", "Voice call")
                                onTapped: pageState.call(false)
                            }
                            Cell {
                                objectName: "personVideoCall"
                                width: parent.width / 3
                                icon: "🎥"
                                label: L10n.pick("视频通话", "Video call")
                                onTapped: pageState.call(true)
                            }
                        }
                    }
                }

                // Blocked: the notice and the way back.
                Column {
                    objectName: "personBlocked"
                    visible: pageState.section === 1
                    width: parent.width
                    spacing: 8
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.pick("已加入黑名单。本机聊天记录仍保留。", "Blocked. Your local history is retained.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: QelInk.secondary
                    }
                    Button {
                        objectName: "personUnblock"
                        anchors.horizontalCenter: parent.horizontalCenter
                        flat: true
                        enabled: !pageState.busy
                        text: L10n.pick("移出黑名单", "Unblock")
                        onClicked: pageState.unblock()
                    }
                }

                QelSubmitButton {
                    objectName: "personAdd"
                    visible: pageState.section === 2
                    width: parent.width
                    label: "＋  " + pageState.addLabel
                    busy: pageState.busy
                    enabled: pageState.addEnabled
                    onPressed: pageState.addToContacts()
                }
            }
        }
        Item { width: 1; height: 32 }
    }
}
