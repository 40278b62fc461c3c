import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Conversation.Composer

// The bar at the bottom of a conversation: the quote, the input row, the counter and the
// emoji and more panels. Everything shown follows from the composer's state.
Rectangle {
    id: bar
    objectName: "chat-composer"
    required property ComposerState composer
    property string closedText: ""
    property real maxFieldHeight: 220
    property real textScale: 1
    // The layout follows the window, not the bar: beside the chat list the bar is narrower.
    property bool wide: Views.isWideLayout(Window.window ? Window.window.width : width)
    readonly property real controlHeight: Math.max(44, 1.4 * 17 * textScale + 16)
    readonly property real slotWidth: Math.max(60, 2.6 * 15 * textScale + 20)
    readonly property alias field: field
    color: QelTheme.tokens.surface
    implicitHeight: closedText.length > 0 ? 52 : column.implicitHeight + 12
    onWideChanged: composer.wide = wide
    Component.onCompleted: {
        composer.wide = wide
        // Methods of the field: disconnected with it when the bar goes away.
        composer.focusField.connect(field.forceActiveFocus)
        composer.unfocusField.connect(field.unfocus)
    }

    Rectangle { width: parent.width; height: 0.5; color: QelTheme.tokens.hairline }

    Text {
        visible: bar.closedText.length > 0
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: bar.closedText
        font.pixelSize: 14
        color: QelTheme.tokens.inkSecondary
    }


    Column {
        id: column
        visible: bar.closedText.length === 0
        y: 6
        x: 8
        width: parent.width - 16
        spacing: 6

        // The pending quote, with its close action.
        Rectangle {
            objectName: "composerQuote"
            visible: bar.composer.hasQuote
            width: Math.min(parent.width, quoteLabel.implicitWidth + 44)
            height: visible ? 32 : 0
            radius: 8
            color: QelTheme.tokens.accentSoft
            Text {
                id: quoteLabel
                x: 10
                width: parent.width - 44
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: bar.composer.quoteText
                font.pixelSize: 12
                color: QelTheme.tokens.inkSecondary
            }
            ToolButton {
                anchors.right: parent.right
                width: 32
                height: parent.height
                onClicked: bar.composer.clearQuote()
                QelIcon { anchors.centerIn: parent; glyph: QelIcon.Close; size: 14; color: QelTheme.tokens.inkSecondary }
            }
        }

        Row {
            id: inputRow
            width: parent.width
            spacing: 2

            ComposerIconButton {
                objectName: "composerVoiceToggle"
                visible: !bar.composer.business
                height: bar.controlHeight
                glyph: bar.composer.voiceMode ? "\u2328" : "\u{1F3A4}"
                tooltip: bar.composer.voiceMode ? L10n.pick("键盘输入", "Keyboard") : L10n.pick("语音输入", "Voice")
                onClicked: bar.composer.toggleVoiceMode()
                anchors.bottom: parent.bottom
            }

            Item {
                id: input
                width: inputRow.width - x - trailing.width - 2
                height: bar.composer.voiceMode ? bar.controlHeight : Math.min(Math.max(bar.controlHeight, bar.maxFieldHeight),
                                                                             Math.max(bar.controlHeight, field.implicitHeight))
                anchors.bottom: parent.bottom

                Loader {
                    anchors.fill: parent
                    active: bar.composer.voiceMode
                    sourceComponent: HoldToTalk { composer: bar.composer; barHeight: bar.controlHeight }
                }

                ScrollView {
                    id: scroller
                    anchors.fill: parent
                    visible: !bar.composer.voiceMode
                    clip: true
                    TextArea {
                        id: field
                        objectName: "chat-composer-field"
                        function unfocus() { focus = false }
                        placeholderText: L10n.pick("发消息", "Message")
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        persistentSelection: true
                        font.pixelSize: 15 * bar.textScale
                        topPadding: 11
                        bottomPadding: 11
                        background: Rectangle { radius: 8; color: QelTheme.scheme.surfaceContainerLow }
                        onTextChanged: binding.fieldChanged(selectionStart, selectionEnd, cursorPosition)
                        onCursorPositionChanged: binding.fieldChanged(selectionStart, selectionEnd, cursorPosition)
                        onSelectionStartChanged: binding.fieldChanged(selectionStart, selectionEnd, cursorPosition)
                        onSelectionEndChanged: binding.fieldChanged(selectionStart, selectionEnd, cursorPosition)

                        Keys.onPressed: (event) => {
                            const modifiers = event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier | Qt.AltModifier | Qt.MetaModifier)
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && modifiers === 0 && bar.wide) {
                                event.accepted = true
                                if (bar.composer.canSend)
                                    bar.composer.send()
                                return
                            }
                            if (event.matches(StandardKey.Paste)
                                    || (event.key === Qt.Key_Insert && (event.modifiers & Qt.ShiftModifier))) {
                                event.accepted = true
                                bar.composer.paste()
                            }
                        }

                        // Paste goes through the composer, which also takes pictures and files.
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            cursorShape: Qt.IBeamCursor
                            onClicked: (mouse) => contextMenu.popup()
                        }
                        Menu {
                            id: contextMenu
                            objectName: "composerContextMenu"
                            MenuItem { text: L10n.pick("剪切", "Cut"); enabled: field.selectedText.length > 0; onTriggered: field.cut() }
                            MenuItem { text: L10n.pick("复制", "Copy"); enabled: field.selectedText.length > 0; onTriggered: field.copy() }
                            MenuItem {
                                objectName: "composerPaste"
                                text: L10n.pick("粘贴", "Paste")
                                onTriggered: { contextMenu.close(); bar.composer.paste() }
                            }
                            MenuItem { text: L10n.pick("全选", "Select all"); onTriggered: field.selectAll() }
                        }
                    }
                }
                ComposerDocumentBinding {
                    id: binding
                    document: field.textDocument
                    composer: bar.composer
                    chipHeight: bar.wide ? 72 : 56
                    devicePixelRatio: Screen.devicePixelRatio
                    onSelectRequested: (base, extent) => field.select(base, extent)
                }
            }

            Row {
                id: trailing
                anchors.bottom: parent.bottom
                spacing: 2
                ComposerIconButton {
                    objectName: "composerEmojiToggle"
                    height: bar.controlHeight
                    glyph: bar.composer.panel === ComposerState.Emoji ? "\u2328" : "\u{1F642}"
                    tooltip: bar.composer.panel === ComposerState.Emoji ? L10n.pick("键盘输入", "Keyboard") : L10n.pick("表情", "Emoji")
                    onClicked: bar.composer.togglePanel(ComposerState.Emoji)
                }
                ComposerIconButton {
                    objectName: "composerScreenshot"
                    visible: bar.wide
                    height: bar.controlHeight
                    glyph: "\u2702"
                    tooltip: L10n.pick("截图（Alt+A）", "Screenshot (Alt+A)")
                    onClicked: bar.composer.runMoreItem("screenshot")
                }
                Item {
                    width: bar.slotWidth
                    height: bar.controlHeight
                    readonly property bool showSend: bar.composer.hasText && !bar.composer.voiceMode
                    ComposerIconButton {
                        objectName: "more"
                        anchors.fill: parent
                        opacity: parent.showSend ? 0 : 1
                        visible: opacity > 0
                        enabled: !bar.composer.overLimit
                        Behavior on opacity { NumberAnimation { duration: 150 } }
                        glyph: bar.composer.panel === ComposerState.More ? "\u2328" : "\u2295"
                        tooltip: L10n.pick("更多", "More")
                        onClicked: bar.composer.togglePanel(ComposerState.More)
                    }
                    Button {
                        id: sendButton
                        objectName: "send"
                        anchors.centerIn: parent
                        width: parent.width
                        height: 36
                        opacity: parent.showSend ? 1 : 0
                        visible: opacity > 0
                        enabled: !bar.composer.overLimit
                        Behavior on opacity { NumberAnimation { duration: 150 } }
                        text: L10n.pick("发送", "Send")
                        font.pixelSize: 15 * bar.textScale
                        font.weight: Font.DemiBold
                        background: Rectangle {
                            radius: height / 2
                            color: QelTheme.tokens.accent
                            opacity: sendButton.enabled ? 1 : 0.4
                        }
                        contentItem: Text {
                            text: sendButton.text
                            font: sendButton.font
                            color: QelTheme.tokens.onAccent
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: bar.composer.send()
                        onPressAndHold: bar.composer.openSchedule()
                    }
                }
            }
        }

        // The counter near and over the length limit.
        Column {
            visible: bar.composer.counterVisible
            width: parent.width
            spacing: 2
            Text {
                objectName: "composerCounter"
                textFormat: Text.PlainText
                text: bar.composer.counterText
                font.pixelSize: 12
                color: bar.composer.overLimit ? QelTheme.tokens.danger : QelTheme.tokens.inkSecondary
            }
            Text {
                visible: bar.composer.overLimit
                textFormat: Text.PlainText
                text: L10n.pick("文字已完整保留，请缩短后再发送。", "Your full text is preserved. Shorten it before sending.")
                font.pixelSize: 12
                color: QelTheme.tokens.danger
            }
            Button {
                objectName: "composerTextFile"
                visible: bar.composer.canSendTextFile
                enabled: !bar.composer.textFileBusy
                flat: true
                text: L10n.pick("以文本文件发送", "Send as text file")
                onClicked: bar.composer.sendTextFile()
            }
        }

        Loader {
            objectName: "composerEmojiPanel"
            active: bar.composer.panel === ComposerState.Emoji
            visible: active
            width: parent.width
            height: active ? 280 : 0
            sourceComponent: EmojiPanel {
                canSend: bar.composer.canSend
                onEmoji: (emoji) => bar.composer.insertEmoji(emoji)
                onBackspace: bar.composer.backspace()
                onSend: bar.composer.send()
            }
        }

        Flow {
            id: morePanel
            objectName: "composerMorePanel"
            visible: bar.composer.panel === ComposerState.More
            width: parent.width
            spacing: 0
            bottomPadding: 8
            readonly property real cell: Math.max(72, Math.min(96, width / 4))
            Repeater {
                model: bar.composer.moreItems
                delegate: Item {
                    required property var modelData
                    width: morePanel.cell
                    height: 96
                    PanelItem {
                        anchors.horizontalCenter: parent.horizontalCenter
                        objectName: "moreItem-" + parent.modelData.value
                        icon: parent.modelData.icon
                        label: parent.modelData.label
                        onActivated: bar.composer.runMoreItem(parent.modelData.value)
                    }
                }
            }
        }
    }
}
