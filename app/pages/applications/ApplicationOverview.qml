pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// The home of an application's workbench: who it is, its counts, what needs attention, the
// tools, the latest posts and the certification; publishing and leaving. Every tap goes back to
// the account state (inside the wide layout's pane when `embedded`).
Item {
    id: root
    required property AccountState account
    property bool embedded: false
    readonly property real pad: root.width >= 720 ? 24 : 12
    readonly property bool twoColumns: root.width >= 1040
    implicitHeight: column.implicitHeight + 2 * root.pad

    DeskClipboard { id: clipboard }

    function countColour(kind) {
        switch (kind) {
        case 1: return Design.tones.success
        case 2: return Design.tones.warning
        case 3: return QelTheme.scheme.error
        case 4: return QelTheme.scheme.primary
        default: return Design.tones.tonePairs.length > 4 ? Design.tones.tonePairs[4].foreground : QelTheme.scheme.primary
        }
    }
    function toneColour(tone) {
        return tone === ApplicationTone.Success ? Design.tones.success
             : tone === ApplicationTone.Warn ? Design.tones.warning
             : tone === ApplicationTone.Danger ? QelTheme.scheme.error
             : tone === ApplicationTone.Info ? QelTheme.scheme.primary
             : QelTheme.scheme.onSurfaceVariant
    }

    Column {
        id: column
        x: root.pad
        y: root.pad
        width: root.width - 2 * root.pad
        spacing: 8

        // The hero.
        BrandHero {
            width: parent.width
            padding: 12
            Column {
                width: parent.width
                spacing: 12
                Row {
                    spacing: 12
                    Avatar {
                        size: 40
                        name: root.account.name
                        seed: root.account.seed
                        url: root.account.avatar
                    }
                    Column {
                        spacing: 4
                        Text {
                            objectName: "overviewName"
                            text: root.account.name
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.titleMedium.size
                            font.weight: Font.Bold
                            color: QelTheme.tokens.ink
                        }
                        Row {
                            spacing: 6
                            ApplicationCertificationTag { tag: root.account.certificationTag }
                            Tag {
                                visible: root.account.stateTagVisible
                                label: root.account.stateLabel
                                tone: ApplicationTone.Warn
                            }
                        }
                    }
                }
                Row {
                    spacing: 4
                    TextEdit {
                        anchors.verticalCenter: parent.verticalCenter
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        text: L10n.pick("原始 ID：", "ID: ") + root.account.publicIdText
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                    ToolButton {
                        objectName: "overviewCopyId"
                        width: 32
                        height: 32
                        text: "⧉"
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.pick("复制原始 ID", "Copy ID")
                        Accessible.name: ToolTip.text
                        onClicked: clipboard.copy(root.account.publicIdText)
                    }
                }
                Text {
                    visible: root.account.description.length > 0
                    width: parent.width
                    text: root.account.description
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: Design.tones.inkSecondary
                }
                Button {
                    objectName: "overviewPublish"
                    visible: root.account.canPublish
                    height: visible ? Math.max(44, implicitHeight) : 0
                    highlighted: true
                    text: "✎ " + L10n.pick("发布城市圈内容", "Publish city content")
                    onClicked: root.account.publish()
                }
            }
        }

        Flow {
            width: parent.width
            spacing: 16
            Column {
                id: main
                width: root.twoColumns ? parent.width - 16 - 320 : parent.width
                spacing: 8

                // The counts.
                QelCard {
                    width: parent.width
                    implicitHeight: 72
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: root.account.counts
                            Item {
                                id: cell
                                required property overviewCount modelData
                                required property int index
                                objectName: "overviewCount-" + cell.modelData.key
                                width: parent.width / Math.max(1, root.account.counts.length)
                                height: parent.height
                                Rectangle {
                                    visible: cell.index > 0
                                    width: 1
                                    height: parent.height - 24
                                    y: 12
                                    color: QelTheme.tokens.hairline
                                }
                                Column {
                                    anchors.centerIn: parent
                                    width: parent.width - 8
                                    spacing: 2
                                    Text {
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: cell.modelData.value
                                        textFormat: Text.PlainText
                                        font.pixelSize: QelTheme.text.titleLarge.size
                                        font.weight: Font.Bold
                                        color: root.countColour(cell.modelData.colour)
                                    }
                                    Text {
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: cell.modelData.label
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: QelTheme.text.labelSmall.size
                                        color: Design.tones.inkSecondary
                                    }
                                }
                                TapHandler {
                                    enabled: cell.modelData.tappable
                                    onTapped: root.account.openSection(cell.modelData.section, root.embedded, cell.modelData.state)
                                }
                            }
                        }
                    }
                }

                // What needs attention.
                Panel {
                    objectName: "overviewTodo"
                    width: parent.width
                    title: L10n.pick("待办事项", "To do")
                    Column {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: root.account.todos
                            Rectangle {
                                id: todo
                                required property overviewTodo modelData
                                objectName: "overviewTodo-" + todo.modelData.section + (todo.modelData.state.length > 0 ? "-" + todo.modelData.state : "")
                                width: parent.width
                                implicitHeight: Math.max(48, todoTexts.implicitHeight + 16)
                                radius: 10
                                color: Qt.alpha(root.toneColour(todo.modelData.tone), 0.07)
                                IconDisc {
                                    id: todoIcon
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 32
                                    icon: todo.modelData.tone === ApplicationTone.Danger ? "!" : todo.modelData.tone === ApplicationTone.Info ? "…" : "✔"
                                    color: root.toneColour(todo.modelData.tone)
                                }
                                Column {
                                    id: todoTexts
                                    anchors.left: todoIcon.right
                                    anchors.leftMargin: 10
                                    anchors.right: todoAction.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        width: parent.width
                                        text: todo.modelData.title
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.pixelSize: QelTheme.text.bodyMedium.size
                                        color: QelTheme.tokens.ink
                                    }
                                    Text {
                                        width: parent.width
                                        text: todo.modelData.body
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.pixelSize: QelTheme.text.bodySmall.size
                                        color: Design.tones.inkSecondary
                                    }
                                }
                                Button {
                                    id: todoAction
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    flat: true
                                    text: todo.modelData.action
                                    onClicked: root.account.openSection(todo.modelData.section, root.embedded, todo.modelData.state)
                                }
                                TapHandler {
                                    onTapped: root.account.openSection(todo.modelData.section, root.embedded, todo.modelData.state)
                                }
                            }
                        }
                        Row {
                            visible: root.account.todos.length === 0
                            spacing: 6
                            Text { text: "✔"; color: Design.tones.success; font.pixelSize: 16 }
                            Text {
                                text: L10n.pick("暂无待处理事项", "Nothing needs attention")
                                textFormat: Text.PlainText
                                color: Design.tones.inkSecondary
                            }
                        }
                    }
                }

                // The tools.
                Panel {
                    width: parent.width
                    title: L10n.pick("经营工具", "Management tools")
                    Flow {
                        width: parent.width
                        Repeater {
                            model: root.account.tools
                            Item {
                                id: tool
                                required property accountSection modelData
                                objectName: "overviewTool-" + tool.modelData.key
                                width: parent.width / 4
                                height: 72
                                Column {
                                    anchors.centerIn: parent
                                    width: parent.width
                                    spacing: 4
                                    IconDisc {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        size: 32
                                        icon: tool.modelData.icon
                                    }
                                    Text {
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: tool.modelData.label
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: QelTheme.text.labelSmall.size
                                        color: QelTheme.tokens.ink
                                    }
                                }
                                TapHandler { onTapped: root.account.openSection(tool.modelData.key, root.embedded, "") }
                            }
                        }
                    }
                }

                // The latest posts.
                Panel {
                    objectName: "overviewRecent"
                    width: parent.width
                    title: L10n.pick("近期内容", "Recent content")
                    actionLabel: L10n.pick("全部内容", "All content")
                    onAction: root.account.openSection("posts", root.embedded, "")
                    Column {
                        width: parent.width
                        Text {
                            visible: root.account.recent.length === 0
                            text: root.account.canPublish ? L10n.pick("暂无内容，点击“发布城市圈内容”开始创作。", "No content yet. Publish your first post.")
                                                          : L10n.pick("暂无内容。", "No content yet.")
                            textFormat: Text.PlainText
                            color: Design.tones.inkSecondary
                        }
                        Repeater {
                            model: root.account.recent
                            Item {
                                id: recentRow
                                required property overviewRecent modelData
                                required property int index
                                objectName: "overviewRecent-" + recentRow.modelData.postId
                                width: parent.width
                                height: 52
                                Rectangle {
                                    visible: recentRow.index > 0
                                    width: parent.width
                                    height: 1
                                    color: QelTheme.tokens.hairline
                                }
                                Column {
                                    anchors.left: parent.left
                                    anchors.right: recentTag.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        width: parent.width
                                        text: recentRow.modelData.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: QelTheme.text.bodyMedium.size
                                        color: QelTheme.tokens.ink
                                    }
                                    Text {
                                        text: recentRow.modelData.time
                                        textFormat: Text.PlainText
                                        font.pixelSize: QelTheme.text.labelSmall.size
                                        color: Design.tones.inkSecondary
                                    }
                                }
                                Tag {
                                    id: recentTag
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: recentRow.modelData.tag.label
                                    tone: recentRow.modelData.tag.tone
                                }
                                TapHandler { onTapped: root.account.openPostText(recentRow.modelData.postId, root.embedded) }
                            }
                        }
                    }
                }
            }

            // The certification.
            Panel {
                objectName: "overviewCertification"
                width: root.twoColumns ? 320 : parent.width
                title: L10n.pick("账号认证", "Certification")
                actionLabel: L10n.pick("详情", "Details")
                onAction: root.account.openSection("certification", root.embedded, "")
                Column {
                    width: parent.width
                    spacing: 8
                    ApplicationCertificationTag { tag: root.account.certificationTag }
                    Text {
                        width: parent.width
                        text: root.account.certificationLine
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                }
            }
        }

        Button {
            objectName: "overviewLeave"
            visible: root.account.canLeave
            flat: true
            text: L10n.pick("退出经营", "Leave team")
            onClicked: root.account.leave()
        }
    }
}
