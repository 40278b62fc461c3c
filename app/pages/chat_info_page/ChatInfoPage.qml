pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatInfo

// The settings page of one room: the group's members and rows, or the own room's notice, or
// the chat partner; then the user's settings, the history tools and the way out.
Page {
    id: page
    objectName: "chatInfoPage"
    property real roomId: 0

    ChatInfoPageState { id: pageState; roomId: page.roomId }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: Views.popPage()
    }

    // The faces side by side rather than through AsyncView's loader: a bound component cannot
    // be made by a loader of another file on Qt 6.4.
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
    EmptyState {
        objectName: "chatInfoNotReady"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Empty
        icon: "💬"
        title: L10n.pick("会话尚未就绪，请刷新后重试", "This chat isn't ready yet. Refresh and try again.")
    }
    Flickable {
        objectName: "chatInfoList"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        PageWidth {
            width: parent.width
            Column {
                id: column
                topPadding: 8
                width: parent.width

                SectionLabel {
                    visible: pageState.hasGroup
                    width: column.width
                    text: L10n.pick("群资料", "Group information")
                }
                Section {
                    visible: pageState.hasGroup
                    width: column.width
                    ListItem {
                        width: parent ? parent.width : 0
                        Column {
                            width: parent.width
                            Grid {
                                id: grid
                                objectName: "chatInfoMembers"
                                x: 12
                                width: parent.width - 24
                                topPadding: 12
                                bottomPadding: 12
                                columns: Math.max(1, Math.floor(width / 72))
                                Repeater {
                                    model: pageState.tiles
                                    ItemDelegate {
                                        id: tile
                                        required property memberTileValue modelData
                                        required property int index
                                        objectName: "memberTile-" + index
                                        width: grid.width / grid.columns
                                        height: 100
                                        padding: 4
                                        background: Rectangle {
                                            radius: 14
                                            color: tile.down ? QelTheme.scheme.surfaceContainerHigh : "transparent"
                                        }
                                        onClicked: pageState.tapTile(index)
                                        contentItem: Column {
                                            spacing: 4
                                            Item {
                                                width: parent.width
                                                height: 48
                                                Avatar {
                                                    anchors.horizontalCenter: parent.horizontalCenter
                                                    visible: tile.modelData.kind === "member"
                                                    name: tile.modelData.name
                                                    seed: tile.modelData.userId
                                                    url: tile.modelData.avatar
                                                    size: 48
                                                }
                                                Rectangle {
                                                    anchors.horizontalCenter: parent.horizontalCenter
                                                    visible: tile.modelData.kind !== "member"
                                                    width: 48
                                                    height: 48
                                                    radius: 24
                                                    color: "transparent"
                                                    border.width: 1
                                                    border.color: QelTheme.scheme.outlineVariant
                                                    Text {
                                                        anchors.centerIn: parent
                                                        text: tile.modelData.kind === "invite" ? "+" : "−"
                                                        textFormat: Text.PlainText
                                                        font.pixelSize: 24
                                                        color: Design.tones.inkSecondary
                                                    }
                                                }
                                            }
                                            Text {
                                                width: parent.width
                                                horizontalAlignment: Text.AlignHCenter
                                                text: tile.modelData.name
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                font.pixelSize: 12
                                                color: QelTheme.scheme.onSurface
                                            }
                                            Text {
                                                width: parent.width
                                                visible: tile.modelData.caption.length > 0
                                                horizontalAlignment: Text.AlignHCenter
                                                text: tile.modelData.caption
                                                textFormat: Text.PlainText
                                                font.pixelSize: 10
                                                color: QelTheme.scheme.primary
                                            }
                                        }
                                    }
                                }
                            }
                            ItemDelegate {
                                objectName: "chatInfoToggleMembers"
                                visible: pageState.toggleText.length > 0
                                width: parent.width
                                onClicked: pageState.toggleAllMembers()
                                contentItem: Text {
                                    horizontalAlignment: Text.AlignHCenter
                                    text: pageState.toggleText
                                    textFormat: Text.PlainText
                                    color: Design.tones.inkSecondary
                                }
                            }
                        }
                    }
                }

                Repeater {
                    model: pageState.sections
                    Column {
                        id: sectionColumn
                        required property infoSectionValue modelData
                        width: column.width
                        SectionLabel {
                            visible: sectionColumn.modelData.caption.length > 0
                            width: parent.width
                            text: sectionColumn.modelData.caption
                        }
                        Item {
                            visible: sectionColumn.modelData.caption.length === 0
                            width: 1
                            height: 16
                        }
                        Section {
                            width: parent.width
                            Repeater {
                                model: sectionColumn.modelData.rows
                                InfoRow {
                                    required property infoRowValue modelData
                                    width: parent ? parent.width : 0
                                    row: modelData
                                    onTapped: pageState.tapRow(modelData.key)
                                    onFlipped: on => pageState.setSwitch(modelData.key, on)
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 32 }
            }
        }
    }
}
