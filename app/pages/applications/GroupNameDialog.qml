pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Applications

// "菜单名称": a group's title, saved only when it is not blank.
Popup {
    id: root
    property GroupNameDialogState form: null
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(400, (parent ? parent.width : 400) - 32)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (root.form) root.form.cancel()
    onOpened: field.forceActiveFocus()
    background: QelCard {}

    contentItem: Column {
        spacing: 12
        Text {
            text: L10n.pick("菜单名称", "Menu name")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        TextField {
            id: field
            objectName: "groupNameField"
            width: parent.width
            maximumLength: 20
            text: root.form ? root.form.text : ""
            onTextEdited: if (root.form) root.form.text = text
            onAccepted: if (root.form) root.form.save()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "groupNameCancel"
                flat: true
                text: L10n.pick("取消", "Cancel")
                onClicked: root.close()
            }
            Button {
                objectName: "groupNameSave"
                highlighted: true
                enabled: root.form ? root.form.valid : false
                text: L10n.pick("保存", "Save")
                onClicked: if (root.form) root.form.save()
            }
        }
    }
}
