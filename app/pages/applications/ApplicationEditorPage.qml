pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "账号详情" (the name and description, "/applications/manage/:id/edit") or "服务菜单" (the
// two-level service menu, ".../menu") of an application. Either saves the whole record.
Page {
    id: page
    objectName: page.menu ? "applicationMenuEditor" : "applicationProfileEditor"
    property string applicationId
    property bool menu: false

    EditorState {
        id: pageState
        manageId: page.applicationId
        menuMode: page.menu
    }
    Component.onCompleted: pageState.attach(page)

    MenuItemDialog {
        form: pageState.menuDialog
        readonly property bool wanted: pageState.menuDialog !== null
        onWantedChanged: wanted ? open() : close()
    }
    GroupNameDialog {
        form: pageState.groupDialog
        readonly property bool wanted: pageState.groupDialog !== null
        onWantedChanged: wanted ? open() : close()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: page.menu ? L10n.pick("服务菜单", "Service menu") : L10n.pick("账号详情", "Account details")
        canGoBack: !pageState.embedded
        onBack: Views.popPage()
        actions: [
            ToolButton {
                objectName: "editorRefresh"
                visible: !pageState.canEdit
                width: visible ? 40 : 0
                height: 40
                enabled: pageState.canRefresh
                text: "⟳"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("刷新", "Refresh")
                Accessible.name: ToolTip.text
                onClicked: pageState.load()
            }
        ]
    }
    footer: DeskAction {
        visible: pageState.canEdit
        label: page.menu ? L10n.pick("保存菜单", "Save menu") : L10n.pick("保存资料", "Save profile")
        hasAction: pageState.saveEnabled
        onPressed: pageState.save()
    }

    Text {
        objectName: "editorReadOnly"
        visible: !pageState.loading && !pageState.canEdit
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.pick("需要实名通过且具备当前资料编辑权限。", "Verification and current editing permission are required.")
        textFormat: Text.PlainText
        color: Design.tones.inkSecondary
    }
    ApplicationStatus {
        visible: !pageState.loading && !pageState.canEdit
        width: parent.width
        busy: pageState.busy
        errorText: pageState.errorText
        retryVisible: pageState.retryVisible
        onRetry: pageState.retry()
    }

    Flickable {
        objectName: "editorForm"
        visible: pageState.loading || pageState.canEdit
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + 32
        clip: true
        FormWidth {
            id: form
            width: parent.width
            embedded: pageState.embedded
            Column {
                spacing: 0
                ApplicationStatus {
                    width: parent.width
                    busy: pageState.busy
                    errorText: pageState.errorText
                    retryVisible: pageState.retryVisible
                    onRetry: pageState.retry()
                }
                QelProgress {
                    visible: pageState.loading
                    width: parent.width
                    barHeight: 3
                }
                Column {
                    visible: pageState.canEdit
                    x: 16
                    width: parent.width - 32
                    topPadding: 16
                    // The profile.
                    DeskSection {
                        visible: !page.menu
                        width: parent.width
                        title: L10n.pick("基本资料", "Profile")
                        icon: "🪪"
                        LabeledField {
                            width: parent.width
                            label: L10n.pick("应用号名称", "Application name") + "  " + pageState.name.length + "/30"
                            note: pageState.nameError.length > 0 ? pageState.nameError
                                : pageState.nameLocked ? L10n.pick("名称已认证或正在认证，修改请到账号认证中申请重新认证。",
                                                                   "The name is certified or under review. Request recertification under Account certification.")
                                : ""
                            TextField {
                                objectName: "editorName"
                                width: parent ? parent.width : 0
                                maximumLength: 30
                                enabled: pageState.controlsEnabled && !pageState.nameLocked
                                text: pageState.name
                                onTextEdited: pageState.name = text
                            }
                        }
                        LabeledField {
                            width: parent.width
                            label: L10n.pick("简介", "Description") + "  " + pageState.description.length + "/200"
                            TextArea {
                                objectName: "editorDescription"
                                width: parent ? parent.width : 0
                                height: Math.max(2, Math.min(4, lineCount)) * font.pixelSize * 1.5 + 16
                                wrapMode: TextEdit.Wrap
                                enabled: pageState.controlsEnabled
                                text: pageState.description
                                onTextChanged: {
                                    if (text.length > 200)
                                        text = text.slice(0, 200)
                                    else if (text !== pageState.description)
                                        pageState.description = text
                                }
                            }
                        }
                    }
                    // The service menu.
                    DeskSection {
                        visible: page.menu
                        width: parent.width
                        title: pageState.menuHeader
                        icon: "ⓘ"
                        note: L10n.pick("没有子菜单时直接打开功能；添加子菜单后只展开列表，每级最多 8 项。",
                                        "A menu opens its action directly, or expands up to eight submenus.")
                        Repeater {
                            model: pageState.rows
                            Item {
                                id: row
                                required property menuRow modelData
                                width: parent ? parent.width : 0
                                height: row.modelData.kind === 0 ? 56 : row.modelData.kind === 1 ? 44 : 36
                                // An entry's head: its number, title and what it does.
                                QelPressable {
                                    objectName: "menuEntry-" + row.modelData.index
                                    // Sized by the row, not by what it holds.
                                    implicitWidth: 0
                                    implicitHeight: 0
                                    visible: row.modelData.kind === 0
                                    anchors.fill: parent
                                    tappable: pageState.controlsEnabled
                                    onTapped: row.modelData.group ? pageState.renameGroup(row.modelData.index)
                                                                  : pageState.editLeaf(row.modelData.index)
                                    Rectangle {
                                        id: number
                                        x: 4
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 28
                                        height: 28
                                        radius: 14
                                        color: QelTheme.scheme.primary
                                        Text {
                                            anchors.centerIn: parent
                                            text: row.modelData.index + 1
                                            color: QelTheme.scheme.onPrimary
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                    Column {
                                        anchors.left: number.right
                                        anchors.leftMargin: 12
                                        anchors.right: bin.left
                                        anchors.verticalCenter: parent.verticalCenter
                                        Text {
                                            width: parent.width
                                            text: row.modelData.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font.weight: Font.DemiBold
                                            color: QelTheme.tokens.ink
                                        }
                                        Text {
                                            width: parent.width
                                            text: row.modelData.subtitle
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font.pixelSize: QelTheme.text.bodySmall.size
                                            color: Design.tones.inkSecondary
                                        }
                                    }
                                    ToolButton {
                                        id: bin
                                        objectName: "menuRemove-" + row.modelData.index
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        enabled: pageState.controlsEnabled
                                        text: "🗑"
                                        Accessible.name: L10n.pick("删除", "Remove")
                                        onClicked: pageState.removeMenu(row.modelData.index)
                                    }
                                }
                                // A submenu, indented.
                                QelPressable {
                                    objectName: "submenu-" + row.modelData.index + "-" + row.modelData.sub
                                    // Sized by the row, not by what it holds.
                                    implicitWidth: 0
                                    implicitHeight: 0
                                    visible: row.modelData.kind === 1
                                    anchors.fill: parent
                                    anchors.leftMargin: 40
                                    tappable: pageState.controlsEnabled
                                    onTapped: pageState.editSubmenu(row.modelData.index, row.modelData.sub)
                                    Text {
                                        id: arrow
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "↳"
                                        color: Design.tones.inkSecondary
                                    }
                                    Column {
                                        anchors.left: arrow.right
                                        anchors.leftMargin: 8
                                        anchors.right: minus.left
                                        anchors.verticalCenter: parent.verticalCenter
                                        Text {
                                            width: parent.width
                                            text: row.modelData.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: QelTheme.tokens.ink
                                        }
                                        Text {
                                            width: parent.width
                                            text: row.modelData.subtitle
                                            textFormat: Text.PlainText
                                            font.pixelSize: QelTheme.text.bodySmall.size
                                            color: Design.tones.inkSecondary
                                        }
                                    }
                                    ToolButton {
                                        id: minus
                                        objectName: "submenuRemove-" + row.modelData.index + "-" + row.modelData.sub
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        enabled: pageState.controlsEnabled
                                        text: "⊖"
                                        Accessible.name: L10n.pick("删除", "Remove")
                                        onClicked: pageState.removeSubmenu(row.modelData.index, row.modelData.sub)
                                    }
                                }
                                Button {
                                    objectName: "submenuAdd-" + row.modelData.index
                                    visible: row.modelData.kind === 2
                                    x: 40
                                    flat: true
                                    enabled: pageState.controlsEnabled
                                    text: "＋ " + L10n.pick("添加子菜单", "Add submenu")
                                    onClicked: pageState.addSubmenu(row.modelData.index)
                                }
                            }
                        }
                        Button {
                            objectName: "menuAdd"
                            visible: pageState.canAddMenu
                            outlined: true
                            enabled: pageState.canEdit && pageState.controlsEnabled
                            text: L10n.pick("添加一级菜单", "Add first-level menu")
                            onClicked: pageState.editLeaf(-1)
                        }
                    }
                }
            }
        }
    }
}
