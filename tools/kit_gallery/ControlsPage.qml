import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit

ColumnLayout {
    spacing: 14

    Label { text: "Buttons"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold }
    RowLayout {
        spacing: 10
        Button { text: "主要按钮 Primary"; Layout.preferredWidth: 200 }
        Button { text: "Outlined"; outlined: true }
        Button { text: "Text"; flat: true }
        Button { text: "Disabled"; enabled: false }
        ToolButton { text: "⋯" }
    }
    Label { text: "Fields"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold }
    RowLayout {
        spacing: 10
        TextField { placeholderText: "手机号 Mobile"; Layout.preferredWidth: 260 }
        TextField { text: "wrong input"; error: true; Layout.preferredWidth: 220 }
        TextField { text: "Focused"; Layout.preferredWidth: 200; Component.onCompleted: forceActiveFocus() }
    }
    TextArea { placeholderText: "Write something…"; Layout.preferredWidth: 500; Layout.preferredHeight: 80 }
    Label { text: "Choices"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold }
    RowLayout {
        spacing: 16
        Switch { checked: true; text: "On" }
        Switch { text: "Off" }
        CheckBox { checked: true; text: "Checked" }
        CheckBox { text: "Unchecked" }
        RadioButton { checked: true; text: "Radio" }
        RadioButton { text: "Other" }
    }
    RowLayout {
        spacing: 16
        Slider { value: 0.4; Layout.preferredWidth: 260 }
        ProgressBar { value: 0.65; Layout.preferredWidth: 200 }
        BusyIndicator { running: true }
    }
    TabBar {
        Layout.preferredWidth: 420
        currentIndex: 1
        TabButton { text: "聊天 Chats" }
        TabButton { text: "联系人 Contacts" }
        TabButton { text: "我 Me" }
    }
    Rectangle {
        Layout.preferredWidth: 420
        Layout.preferredHeight: 156
        color: "transparent"
        Column {
            width: parent.width
            ItemDelegate { width: parent.width; text: "列表项 List row" }
            ItemDelegate { width: parent.width; text: "Highlighted row"; highlighted: true }
            ItemDelegate { width: parent.width; text: "Disabled row"; enabled: false }
        }
    }
    RowLayout {
        spacing: 16
        // Static stand-ins for popups, which a still screenshot would not show.
        Menu {
            id: menu
            MenuItem { text: "复制 Copy" }
            MenuItem { text: "转发 Forward" }
            MenuSeparator {}
            MenuItem { text: "删除 Delete" }
        }
        Button { text: "Open menu"; outlined: true; onClicked: menu.popup() }
        Button { text: "Open dialog"; outlined: true; onClicked: dialog.open() }
        Button { text: "Open sheet"; outlined: true; onClicked: sheet.open() }
    }
    Dialog {
        id: dialog
        parent: Overlay.overlay
        title: "Dialog title"
        modal: true
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label { text: "Dialog content in the secondary ink." }
    }
    Drawer {
        id: sheet
        edge: Qt.BottomEdge
        width: Overlay.overlay ? Overlay.overlay.width : 400
        height: 200
        Label { anchors.centerIn: parent; text: "Bottom sheet" }
    }
}
