pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatBackground

// The background of one room: the default, a picture, or one of five colours, with a
// preview that follows the stored choice.
Page {
    id: page
    objectName: "chatBackgroundPage"
    property real roomId: 0

    ChatBackgroundPageState {
        id: pageState
        roomId: page.roomId
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("聊天背景", "Chat background")
        canGoBack: true
        onBack: Views.popPage()
    }

    ScrollColumn {
        anchors.fill: parent
        spacing: 12
        ListItem {
            objectName: "backgroundDefault"
            hasLeading: true
            QelListRow {
                title: L10n.pick("默认背景", "Default background")
                tappable: true
                onTapped: pageState.chooseDefault()
                leading: IconDisc { icon: "↺"; size: 36 }
                trailing: Text {
                    objectName: "backgroundDefaultChosen"
                    visible: preview.isDefault
                    text: "✓"
                    font.pixelSize: 18
                    color: QelTheme.scheme.primary
                }
            }
        }
        ListItem {
            objectName: "backgroundPicture"
            hasLeading: true
            QelListRow {
                title: L10n.pick("选择背景图片", "Choose background image")
                tappable: true
                enabled: !pageState.busy
                onTapped: pageState.choosePicture()
                leading: IconDisc { icon: "🖼"; size: 36 }
            }
        }
        Flow {
            spacing: 12
            padding: 16
            Repeater {
                model: pageState.swatches
                Rectangle {
                    id: swatch
                    required property int index
                    required property color modelData
                    objectName: "swatch-" + index
                    readonly property bool chosen: preview.chosenColor.valid && Qt.colorEqual(preview.chosenColor, modelData)
                    width: 64
                    height: 64
                    radius: 12
                    color: modelData
                    border.width: chosen ? 2 : 1
                    border.color: chosen ? QelTheme.scheme.primary : QelTheme.comp.cardBorder
                    Text {
                        anchors.centerIn: parent
                        visible: swatch.chosen
                        text: "✓"
                        font.pixelSize: 22
                        color: swatch.modelData.hslLightness < 0.5 ? "white" : QelTheme.scheme.primary
                    }
                    TapHandler { onTapped: pageState.chooseSwatch(swatch.index) }
                }
            }
        }
        SectionLabel {
            text: L10n.pick("预览", "Preview")
        }
        // The preview in a frame of its own, so the default (which draws nothing) still reads
        // as a chat's area.
        Rectangle {
            height: 240
            radius: 12
            color: QelTheme.comp.pageBackground
            border.width: 1
            border.color: QelTheme.comp.cardBorder
            ChatBackground {
                id: preview
                objectName: "backgroundPreview"
                anchors.fill: parent
                anchors.margins: 1
                roomId: page.roomId
                clip: true
                QelCard {
                    anchors.centerIn: parent
                    width: previewText.implicitWidth + 40
                    height: previewText.implicitHeight + 24
                    Text {
                        id: previewText
                        anchors.centerIn: parent
                        text: L10n.pick("聊天背景", "Chat background")
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: QelTheme.tokens.ink
                    }
                }
            }
        }
    }
}
