pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Calls

// Chooses what to share: a screen or a window, with live thumbnails, and the share quality.
// `open()` shows it; it ends with `closedWith(id)` ("" when cancelled or dismissed).
Popup {
    id: root
    objectName: "sourcePicker"
    signal closedWith(string sourceId)
    property string result: ""

    parent: Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: Math.min(720 + 48, (parent ? parent.width : 768) - 32)
    padding: 0
    background: Item {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: result = ""
    onClosed: closedWith(result)

    function finish(sourceId) {
        result = sourceId
        close()
    }

    contentItem: QelDialog {
        id: dialog
        title: L10n.pick("选择要共享的内容", "Choose what to share")
        implicitWidth: root.width
        maxHeight: (root.parent ? root.parent.height : 720) - 32
        actions: [
            { label: L10n.pick("取消", "Cancel"), value: "cancel" },
            { label: L10n.pick("开始共享", "Share"), value: "share", enabled: picker.canShare }
        ]
        onChosen: index => root.finish(index === 1 ? picker.selectedId : "")

        SourcePickerState { id: picker }

        Column {
            width: Math.min(720, dialog.width - 48)
            spacing: 0
            Item {
                width: parent.width
                height: Math.min(520, (root.parent ? root.parent.height : 720) - 300)
                LoadingState {
                    anchors.centerIn: parent
                    visible: picker.loading && picker.screens.length === 0 && picker.windows.length === 0
                }
                Flickable {
                    anchors.fill: parent
                    clip: true
                    visible: !(picker.loading && picker.screens.length === 0 && picker.windows.length === 0)
                    contentHeight: sources.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    Column {
                        id: sources
                        width: parent.width
                        Text {
                            text: L10n.pick("屏幕", "Screens")
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: QelTheme.tokens.ink
                        }
                        Item { width: 1; height: 8 }
                        Flow {
                            width: parent.width
                            spacing: 12
                            Repeater {
                                model: picker.screens
                                SourceTile {
                                    required property var modelData
                                    objectName: "sourceTile_" + modelData.id
                                    label: modelData.label
                                    thumbnail: modelData.thumbnail
                                    screen: true
                                    selected: modelData.selected
                                    onTapped: picker.select(modelData.id)
                                    onDoubleTapped: root.finish(modelData.id)
                                }
                            }
                        }
                        Item { width: 1; height: 16; visible: picker.windows.length > 0 }
                        Text {
                            objectName: "windowsHeading"
                            visible: picker.windows.length > 0
                            text: L10n.pick("窗口", "Windows")
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: QelTheme.tokens.ink
                        }
                        Item { width: 1; height: 8; visible: picker.windows.length > 0 }
                        Flow {
                            width: parent.width
                            spacing: 12
                            Repeater {
                                model: picker.windows
                                SourceTile {
                                    required property var modelData
                                    objectName: "sourceTile_" + modelData.id
                                    label: modelData.label
                                    thumbnail: modelData.thumbnail
                                    screen: false
                                    selected: modelData.selected
                                    onTapped: picker.select(modelData.id)
                                    onDoubleTapped: root.finish(modelData.id)
                                }
                            }
                        }
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 24
                color: "transparent"
                Rectangle { anchors.centerIn: parent; width: parent.width; height: 1; color: QelTheme.scheme.outlineVariant }
            }
            Flow {
                width: parent.width
                spacing: 16
                Text {
                    height: 36
                    verticalAlignment: Text.AlignVCenter
                    text: L10n.pick("共享画质", "Sharing quality")
                    textFormat: Text.PlainText
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                QelPillBar {
                    objectName: "shareQualities"
                    width: Math.max(0, parent.width - 140)
                    items: picker.qualities
                    selected: {
                        for (let i = 0; i < picker.qualities.length; ++i)
                            if (picker.qualities[i].current)
                                return [picker.qualities[i].value]
                        return []
                    }
                    onToggle: value => picker.pickQuality(value)
                }
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "shareQualityDescription"
                width: parent.width
                text: picker.qualityDescription
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
    }
}
