import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Design
import Velmora.Pages.Search

// Search of contacts, group chats and the messages on this device, in three sections.
Rectangle {
    id: page
    objectName: "searchPage"
    color: QelTheme.comp.pageBackground

    SearchPageState {
        id: search
        highlightColor: QelTheme.scheme.primary
    }

    QelAppBar {
        id: bar
        width: parent.width
        automaticallyImplyLeading: false
        titleSpacing: 12
        leading: QelSearchField {
            id: field
            objectName: "searchField"
            width: bar.width - cancel.width - 40
            autofocus: true
            hint: L10n.pick("搜索", "Search")
            onChanged: text => search.changed(text)
            onSearch: text => search.searched(text)
        }
        actions: [
            Button {
                id: cancel
                objectName: "searchCancel"
                flat: true
                text: L10n.pick("取消", "Cancel")
                onClicked: Views.popPage()
            },
            Item { width: 4; height: 1 }
        ]
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Text {
            objectName: "searchHint"
            visible: search.query.length === 0
            anchors.centerIn: parent
            text: L10n.pick("可搜索联系人、群聊和聊天记录", "Search contacts, group chats and messages")
            textFormat: Text.PlainText
            color: Design.tones.inkSecondary
            font.pixelSize: QelTheme.text.bodyMedium.size
        }
        QelSpinner {
            visible: search.noResults && search.loading
            anchors.horizontalCenter: parent.horizontalCenter
            y: 32
            size: 36
        }
        EmptyState {
            objectName: "searchEmpty"
            visible: search.noResults && !search.loading
            anchors.fill: parent
            icon: "⌕"
            title: search.noResultsText
        }
        ListView {
            id: results
            objectName: "searchResults"
            visible: !search.noResults && search.query.length > 0
            anchors.fill: parent
            anchors.leftMargin: Math.max(12, (width - 720) / 2)
            anchors.rightMargin: anchors.leftMargin
            bottomMargin: 24
            clip: true
            model: search.results
            onMovementStarted: field.input.focus = false
            delegate: Item {
                id: item
                required property int index
                required property int type
                required property string title
                required property string subtitle
                required property string time
                required property string avatarKind
                required property string avatarName
                required property real avatarSeed
                required property string avatarUrl
                required property var faces
                objectName: "searchRow" + index
                width: results.width
                height: type === SearchPageState.RowType.Caption ? 36 : type === SearchPageState.RowType.More ? 48 : 64

                Text {
                    visible: item.type === SearchPageState.RowType.Caption
                    x: 4
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    text: item.title
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: Design.tones.inkSecondary
                }
                Rectangle {
                    visible: item.type !== SearchPageState.RowType.Caption
                    anchors.fill: parent
                    color: tap.pressed ? QelTheme.scheme.surfaceContainerHigh : QelTheme.scheme.surface
                    MouseArea {
                        id: tap
                        anchors.fill: parent
                        onClicked: search.activate(item.index)
                    }
                    Row {
                        visible: item.type === SearchPageState.RowType.More
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        spacing: 12
                        Text { text: "⌕"; color: Design.tones.inkSecondary; font.pixelSize: 18 }
                        Text {
                            text: item.title
                            textFormat: Text.PlainText
                            color: QelTheme.scheme.primary
                            font.pixelSize: QelTheme.text.bodyMedium.size
                        }
                    }
                    Item {
                        visible: item.type !== SearchPageState.RowType.More
                        anchors.fill: parent
                        GroupAvatar {
                            id: groupFace
                            visible: item.avatarKind === "group"
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            size: 44
                            members: item.avatarKind === "group" ? item.faces : []
                            seed: item.avatarSeed
                        }
                        Avatar {
                            visible: item.avatarKind !== "group"
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            size: 44
                            name: item.avatarName
                            seed: item.avatarSeed
                            url: item.avatarUrl
                        }
                        Column {
                            x: 72
                            width: parent.width - 72 - 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Item {
                                width: parent.width
                                height: titleText.implicitHeight
                                Text {
                                    id: titleText
                                    anchors.left: parent.left
                                    anchors.right: timeText.left
                                    anchors.rightMargin: timeText.text.length > 0 ? 8 : 0
                                    text: item.title
                                    // Escaped by the controller: only its colour marks are markup.
                                    textFormat: Text.StyledText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: QelTheme.text.bodyLarge.size
                                    color: QelTheme.scheme.onSurface
                                }
                                Text {
                                    id: timeText
                                    anchors.right: parent.right
                                    text: item.time
                                    textFormat: Text.PlainText
                                    font.pixelSize: QelTheme.text.bodySmall.size
                                    color: Design.tones.inkTertiary
                                }
                            }
                            Text {
                                width: parent.width
                                visible: item.subtitle.length > 0
                                text: item.subtitle
                                textFormat: Text.StyledText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: QelTheme.text.bodyMedium.size
                                color: Design.tones.inkSecondary
                            }
                        }
                    }
                }
            }
        }
    }
}
