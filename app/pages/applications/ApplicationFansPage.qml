pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "粉丝管理": who follows the application, searched by name, sorted with the team's own tags.
// Opened from the workbench with the application's management id.
Page {
    id: page
    objectName: "applicationFansPage"
    property string manageId
    // Inside the workbench's pane: no back button.
    property bool embedded: false
    Component.onCompleted: page.embedded = Views.isEmbedded(page)

    FansState {
        id: pageState
        manageId: page.manageId
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("粉丝管理", "Followers")
        canGoBack: !page.embedded
        onBack: Views.popPage()
        actions: [
            ToolButton {
                objectName: "fansRefresh"
                enabled: !pageState.loading
                width: 40
                height: 40
                text: "⟳"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("刷新", "Refresh")
                Accessible.name: ToolTip.text
                onClicked: pageState.load()
            }
        ]
    }

    Flickable {
        id: list
        objectName: "fansList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.height + 32
        clip: true
        PageWidth {
            id: body
            width: list.width
            height: panel.implicitHeight + 32
            QelCard {
                id: panel
                x: 16
                y: 16
                width: parent.width - 32
                implicitHeight: column.implicitHeight + 32
                Column {
                    id: column
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    Flow {
                        width: parent.width
                        spacing: 12
                        Text {
                            objectName: "fansTitle"
                            text: pageState.title
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.titleMedium.size
                            font.weight: Font.DemiBold
                            color: QelTheme.tokens.ink
                        }
                        TextField {
                            objectName: "fansSearch"
                            width: Math.min(280, column.width)
                            maximumLength: 50
                            placeholderText: "⌕ " + L10n.pick("搜索粉丝昵称", "Search by name")
                            text: pageState.search
                            onTextEdited: pageState.search = text
                            onAccepted: pageState.submitSearch()
                        }
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: L10n.pick("粉丝列表仅用于了解关注情况。标签只帮你区分粉丝，不能导出手机号或用户 ID，也不能据此主动群发消息。",
                                        "Tags only organise followers. The list cannot be exported or used for messaging.")
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: pageState.pills
                            Button {
                                id: pill
                                required property fanPill modelData
                                objectName: "fansPill-" + (pill.modelData.id.length > 0 ? pill.modelData.id : "all")
                                flat: !pill.modelData.selected
                                highlighted: pill.modelData.selected
                                enabled: !pageState.busy
                                text: pill.modelData.label
                                onClicked: pageState.pick(pill.modelData.id)
                            }
                        }
                    }
                    Row {
                        spacing: 8
                        TextField {
                            objectName: "fansNewTag"
                            width: Math.min(220, column.width - createButton.width - 8)
                            enabled: !pageState.busy
                            maximumLength: 20
                            placeholderText: L10n.pick("新标签", "New tag")
                            text: pageState.newTag
                            onTextEdited: pageState.newTag = text
                        }
                        Button {
                            id: createButton
                            objectName: "fansCreateTag"
                            enabled: pageState.canCreate
                            text: L10n.pick("新建标签", "New tag")
                            onClicked: pageState.createTag()
                        }
                    }
                    Row {
                        visible: pageState.showRename
                        spacing: 8
                        TextField {
                            objectName: "fansRenameField"
                            width: Math.min(220, column.width - 200)
                            enabled: !pageState.busy
                            maximumLength: 20
                            placeholderText: L10n.pick("标签名称", "Tag name")
                            text: pageState.renameText
                            onTextEdited: pageState.renameText = text
                        }
                        Button {
                            objectName: "fansRename"
                            enabled: !pageState.busy
                            text: L10n.pick("保存名称", "Rename")
                            onClicked: pageState.renameTag()
                        }
                        Button {
                            objectName: "fansDeleteTag"
                            flat: true
                            enabled: !pageState.busy
                            text: L10n.pick("删除标签", "Delete tag")
                            onClicked: pageState.deleteTag()
                        }
                    }
                    QelProgress {
                        visible: pageState.showProgress
                        width: parent.width
                        barHeight: 3
                    }
                    Row {
                        visible: pageState.errorText.length > 0
                        spacing: 8
                        Text {
                            objectName: "fansError"
                            anchors.verticalCenter: parent.verticalCenter
                            text: pageState.errorText
                            textFormat: Text.PlainText
                            color: Design.tones.danger
                        }
                        Button {
                            flat: true
                            text: L10n.pick("重试", "Retry")
                            onClicked: pageState.load()
                        }
                    }
                    EmptyState {
                        visible: pageState.showEmpty
                        width: parent.width
                        height: visible ? 200 : 0
                        icon: "👥"
                        title: pageState.emptyTitle
                        message: pageState.emptyMessage
                    }
                    Repeater {
                        model: pageState.rows
                        Column {
                            id: fan
                            required property fanRow modelData
                            required property int index
                            objectName: "fan-" + fan.modelData.follow
                            width: column.width
                            spacing: 6
                            Rectangle { visible: fan.index > 0; width: parent.width; height: 1; color: QelTheme.tokens.hairline }
                            Row {
                                spacing: 12
                                Avatar {
                                    size: 40
                                    name: fan.modelData.name
                                    seed: fan.modelData.seed
                                    url: fan.modelData.avatar
                                }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    Text {
                                        text: fan.modelData.name
                                        textFormat: Text.PlainText
                                        font.weight: Font.DemiBold
                                        color: QelTheme.tokens.ink
                                    }
                                    Text {
                                        text: fan.modelData.line
                                        textFormat: Text.PlainText
                                        font.pixelSize: QelTheme.text.bodySmall.size
                                        color: Design.tones.inkSecondary
                                    }
                                }
                            }
                            Flow {
                                width: parent.width
                                spacing: 6
                                Repeater {
                                    model: fan.modelData.tagIds
                                    Button {
                                        id: chip
                                        required property int index
                                        objectName: "fanTag-" + fan.modelData.follow + "-" + fan.modelData.tagIds[chip.index]
                                        highlighted: true
                                        text: fan.modelData.tagNames[chip.index] + (pageState.busy ? "" : "  ✕")
                                        enabled: !pageState.busy
                                        onClicked: pageState.assign(fan.modelData.follow, fan.modelData.tagIds[chip.index], false)
                                    }
                                }
                                Repeater {
                                    model: fan.modelData.otherIds
                                    Button {
                                        id: other
                                        required property int index
                                        objectName: "fanAddTag-" + fan.modelData.follow + "-" + fan.modelData.otherIds[other.index]
                                        flat: true
                                        enabled: !pageState.busy
                                        text: "＋ " + fan.modelData.otherNames[other.index]
                                        onClicked: pageState.assign(fan.modelData.follow, fan.modelData.otherIds[other.index], true)
                                    }
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "fansLoadMore"
                        visible: pageState.showLoadMore
                        anchors.horizontalCenter: parent.horizontalCenter
                        flat: true
                        enabled: !pageState.loading
                        text: L10n.pick("加载更多", "Load more")
                        onClicked: pageState.loadMore()
                    }
                }
            }
        }
    }
}
