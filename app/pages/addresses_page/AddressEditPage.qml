pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Addresses

// One address of the book: contact, phone, region, street, label and the default switch;
// Save closes with the saved address, Delete (when editing) with nothing.
Page {
    id: page
    objectName: "addressEditPage"
    property var address

    AddressEditPageState {
        id: pageState
        address: page.address
        onSaved: saved => Views.popPage(saved)
        onDeleted: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.editing ? L10n.pick("编辑地址", "Edit address") : L10n.pick("新增地址", "Add address")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        spacing: 16
        LabeledField {
            width: parent ? parent.width : 0
            label: L10n.pick("联系人", "Contact")
            QelTextInput {
                id: nameField
                inputKey: "addressName"
                width: parent ? parent.width : 0
                hint: L10n.pick("收件人或联系人姓名", "Recipient or contact name")
                maxLength: 20
                text: pageState.name
                onEdited: text => pageState.name = text
                onSubmitted: phoneField.input.forceActiveFocus()
            }
        }
        LabeledField {
            width: parent ? parent.width : 0
            label: L10n.pick("手机号", "Phone")
            QelTextInput {
                id: phoneField
                inputKey: "addressPhone"
                width: parent ? parent.width : 0
                maxLength: 20
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: pageState.phone
                onEdited: value => {
                    pageState.phone = value
                    if (text !== pageState.phone)
                        text = pageState.phone
                }
                onSubmitted: streetField.input.forceActiveFocus()
            }
        }
        Section {
            ListItem {
                QelListRow {
                    objectName: "addressRegion"
                    title: L10n.pick("省 / 市 / 区县", "Province / city / district")
                    subtitle: pageState.regionLine
                    tappable: !pageState.busy && !pageState.regionLoading && !pageState.regionFailed
                    onTapped: pageState.pickRegion()
                    trailing: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        QelSpinner { anchors.centerIn: parent; visible: pageState.regionLoading }
                        Text {
                            anchors.centerIn: parent
                            visible: !pageState.regionLoading
                            text: "›"
                            textFormat: Text.PlainText
                            font.pixelSize: 20
                            color: QelInk.tertiary
                        }
                    }
                }
            }
        }
        Button {
            objectName: "addressReloadRegions"
            visible: pageState.regionFailed
            flat: true
            text: L10n.pick("重新加载地区目录", "Reload regions")
            onClicked: pageState.reloadRegions()
        }
        LabeledField {
            width: parent ? parent.width : 0
            label: L10n.pick("详细地址", "Address")
            QelTextInput {
                id: streetField
                inputKey: "addressStreet"
                width: parent ? parent.width : 0
                hint: L10n.pick("楼栋、单元、门牌号", "Building, unit and door number")
                maxLength: 200
                minLines: 1
                maxLines: 3
                text: pageState.street
                onEdited: text => pageState.street = text
            }
        }
        SectionLabel { text: L10n.pick("标签", "Label") }
        QelPillBar {
            objectName: "addressLabels"
            width: parent ? parent.width : 0
            items: Array.from(pageState.pills, p => ({ label: p, value: p }))
            selected: pageState.tag.length > 0 ? [pageState.tag] : []
            onToggle: value => pageState.tapPill(value)
        }
        Section {
            ListItem {
                SwitchRow {
                    objectName: "addressDefault"
                    title: L10n.pick("设为默认地址", "Set as default")
                    checked: pageState.isDefault
                    onFlipped: on => pageState.isDefault = on
                }
            }
        }
        Button {
            objectName: "addressSave"
            width: parent ? parent.width : 0
            enabled: !pageState.busy
            text: L10n.pick("保存", "Save")
            onClicked: pageState.save()
        }
        Button {
            objectName: "addressDelete"
            visible: pageState.editing
            width: parent ? parent.width : 0
            flat: true
            enabled: !pageState.busy
            text: L10n.pick("删除", "Delete")
            contentItem: Text {
                text: L10n.pick("删除", "Delete")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: QelTheme.text.bodyLarge.size
                color: QelTheme.scheme.error
            }
            onClicked: pageState.remove()
        }
    }
}
