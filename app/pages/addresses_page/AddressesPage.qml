pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Addresses

// The address book: managing the saved addresses, or picking one for the caller.
Page {
    id: page
    objectName: "addressesPage"
    property bool pick: false

    AddressesPageState {
        id: pageState
        pick: page.pick
        onPicked: address => Views.popPage(address)
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: page.pick ? L10n.pick("选择地址", "Choose an address") : L10n.pick("我的地址", "My addresses")
        canGoBack: true
        onBack: Views.popPage()
    }

    component AddButton: Button {
        objectName: "addressAdd"
        text: "＋  " + L10n.pick("新增地址", "Add address")
        onClicked: pageState.add()
    }
    component Badge: Rectangle {
        id: badge
        property string label
        property bool strong: false
        width: badgeText.implicitWidth + 10
        height: badgeText.implicitHeight + 4
        radius: 4
        color: strong ? QelTheme.scheme.primary : Qt.alpha(QelTheme.scheme.primaryContainer, 0.7)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: badge.strong ? QelTheme.scheme.onPrimary : QelTheme.scheme.onPrimaryContainer
        }
    }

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
        objectName: "addressesEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: pageState.face.kind === AsyncFace.Empty
        icon: "⌖"
        title: L10n.pick("还没有地址", "No addresses yet")
        message: L10n.pick("保存常用的地址，发布跑腿时可以直接选择。",
                           "Save the addresses you use often and pick one when you publish an errand.")
        AddButton {}
    }
    ScrollColumn {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        sideMargin: 0
        spacing: 16
        Section {
            Repeater {
                model: pageState.rows
                ListItem {
                    id: row
                    required property addressRowValue modelData
                    required property int index
                    width: parent ? parent.width : 0
                    Item {
                        width: row.width
                        height: rowColumn.implicitHeight + 24
                        QelPressable {
                            objectName: "addressRow"
                            anchors.left: parent.left
                            anchors.right: editButton.left
                            height: parent.height
                            tappable: true
                            onTapped: pageState.tap(row.index)
                            Column {
                                id: rowColumn
                                x: 16
                                y: 12
                                width: parent.width - 24
                                spacing: 6
                                Row {
                                    width: parent.width
                                    spacing: 12
                                    Text {
                                        width: Math.min(implicitWidth, parent.width - phoneText.implicitWidth - 12)
                                        text: row.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font.pixelSize: QelTheme.text.bodyLarge.size
                                        font.weight: Font.DemiBold
                                        color: QelTheme.tokens.ink
                                    }
                                    Text {
                                        id: phoneText
                                        text: row.modelData.phone
                                        textFormat: Text.PlainText
                                        font.pixelSize: QelTheme.text.bodyMedium.size
                                        color: QelInk.secondary
                                    }
                                }
                                Flow {
                                    width: parent.width
                                    spacing: 6
                                    Badge {
                                        visible: row.modelData.isDefault
                                        strong: true
                                        label: L10n.pick("默认", "Default")
                                    }
                                    Badge {
                                        visible: row.modelData.tag.length > 0
                                        label: row.modelData.tag
                                    }
                                    Text {
                                        width: parent.width
                                        text: row.modelData.line
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        font.pixelSize: QelTheme.text.bodyMedium.size
                                        color: QelInk.secondary
                                    }
                                }
                            }
                        }
                        ToolButton {
                            id: editButton
                            objectName: "addressEdit"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: "✎"
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.pick("编辑地址", "Edit address")
                            Accessible.name: ToolTip.text
                            onClicked: pageState.edit(row.index)
                        }
                    }
                }
            }
        }
        Item {
            width: parent ? parent.width : 0
            height: addBelow.implicitHeight
            AddButton {
                id: addBelow
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, 688)
            }
        }
    }
}
