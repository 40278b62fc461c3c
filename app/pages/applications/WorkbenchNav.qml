pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// The workbench's navigation: the application, then its sections under their group captions.
// The same content stands beside the pane (wide) and in the drawer (narrow, `inDrawer`).
Item {
    id: root
    required property AccountState account
    property bool inDrawer: false
    signal picked()

    Column {
        id: head
        width: root.width
        Item {
            visible: !root.inDrawer
            width: parent.width
            height: visible ? 56 : 0
            ToolButton {
                id: back
                objectName: "workbenchBack"
                visible: root.account.canGoBack()
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                Accessible.name: L10n.pick("返回", "Back")
                onClicked: root.account.goBack()
                QelIcon {
                    anchors.centerIn: parent
                    glyph: QelIcon.ChevronLeft
                    size: 22
                    color: QelTheme.tokens.ink
                }
            }
            Text {
                anchors.left: back.visible ? back.right : parent.left
                anchors.leftMargin: back.visible ? 4 : 16
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("应用号管理中心", "Application center")
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
        }
        Item {
            width: parent.width
            height: 64
            Avatar {
                id: face
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                size: 40
                name: root.account.name
                seed: root.account.seed
                url: root.account.avatar
            }
            Column {
                anchors.left: face.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "workbenchName"
                    width: parent.width
                    text: root.account.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.titleSmall.size
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Text {
                    text: root.account.roleLabel
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.labelSmall.size
                    color: Design.tones.inkSecondary
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: QelTheme.tokens.hairline }
    }

    ListView {
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: root.width
        clip: true
        topMargin: 8
        model: root.account.sections
        delegate: Column {
            id: entry
            required property accountSection modelData
            width: ListView.view.width
            Text {
                visible: entry.modelData.caption.length > 0
                x: 16
                height: visible ? 32 : 0
                verticalAlignment: Text.AlignVCenter
                text: entry.modelData.caption
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.labelSmall.size
                color: Design.tones.inkSecondary
            }
            Rectangle {
                objectName: (root.inDrawer ? "drawerSection-" : "workbenchSection-") + entry.modelData.key
                x: 8
                width: parent.width - 16
                height: 40
                radius: 8
                color: entry.modelData.selected ? Qt.alpha(QelTheme.scheme.primary, 0.1) : "transparent"
                Text {
                    id: icon
                    x: 10
                    width: 20
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: entry.modelData.icon
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: entry.modelData.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
                }
                Text {
                    anchors.left: icon.right
                    anchors.leftMargin: 10
                    anchors.right: todo.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: entry.modelData.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
                }
                Text {
                    id: todo
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.todo
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.labelSmall.size
                    color: Design.tones.warning
                }
                TapHandler {
                    onTapped: {
                        root.picked()
                        root.account.openSection(entry.modelData.key, !root.inDrawer, "")
                    }
                }
            }
        }
    }
}
