pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// "一级菜单" / "子菜单": an entry's name, its action type and what that type needs. The three
// content fields edit one text, so switching types keeps what was typed.
Popup {
    id: root
    property MenuItemDialogState form: null
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, (parent ? parent.width : 440) - 32)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (root.form) root.form.cancel()
    background: QelCard {}
    height: Math.min(implicitHeight, (parent ? parent.height : 720) - 24)

    contentItem: Flickable {
        implicitHeight: fields.implicitHeight
        contentHeight: fields.implicitHeight
        clip: true
        Column {
            id: fields
            width: parent.width
            spacing: 12
            Text {
                text: root.form ? root.form.heading : ""
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            LabeledField {
                width: parent.width
                label: root.form ? root.form.nameLabel : ""
                note: root.form ? root.form.titleError : ""
                TextField {
                    objectName: "menuItemTitle"
                    width: parent ? parent.width : 0
                    maximumLength: root.form ? root.form.nameMax : 20
                    text: root.form ? root.form.title : ""
                    onTextEdited: if (root.form) root.form.title = text
                }
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.form ? root.form.choices : []
                    Button {
                        id: choice
                        required property menuTypeChoice modelData
                        objectName: "menuItemType-" + choice.modelData.value
                        flat: !(root.form && root.form.type === choice.modelData.value)
                        highlighted: root.form !== null && root.form.type === choice.modelData.value
                        enabled: choice.modelData.enabled
                        text: choice.modelData.label
                        onClicked: if (root.form) root.form.type = choice.modelData.value
                    }
                }
            }
            Text {
                visible: root.form !== null && root.form.field === "note"
                width: parent.width
                text: root.form ? root.form.note : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Design.tones.inkSecondary
            }
            LabeledField {
                visible: root.form !== null && root.form.field === "text"
                width: parent.width
                label: root.form ? root.form.fieldLabel : ""
                note: root.form ? root.form.contentError : ""
                TextArea {
                    objectName: "menuItemText"
                    width: parent ? parent.width : 0
                    height: Math.max(3, Math.min(8, lineCount)) * font.pixelSize * 1.5 + 16
                    wrapMode: TextEdit.Wrap
                    text: root.form ? root.form.content : ""
                    onTextChanged: {
                        if (!root.form)
                            return
                        if (text.length > 1000)
                            text = text.slice(0, 1000)
                        else if (text !== root.form.content)
                            root.form.content = text
                    }
                }
            }
            LabeledField {
                visible: root.form !== null && (root.form.field === "url" || root.form.field === "application")
                width: parent.width
                label: root.form ? root.form.fieldLabel : ""
                note: root.form ? (root.form.contentError.length > 0 ? root.form.contentError : root.form.note) : ""
                TextField {
                    objectName: "menuItemAddress"
                    width: parent ? parent.width : 0
                    maximumLength: 1000
                    inputMethodHints: Qt.ImhUrlCharactersOnly
                    text: root.form ? root.form.content : ""
                    onTextEdited: if (root.form) root.form.content = text
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "menuItemCancel"
                    flat: true
                    text: L10n.pick("取消", "Cancel")
                    onClicked: root.close()
                }
                Button {
                    objectName: "menuItemSave"
                    highlighted: true
                    text: L10n.pick("保存", "Save")
                    onClicked: if (root.form) root.form.save()
                }
            }
        }
    }
}
