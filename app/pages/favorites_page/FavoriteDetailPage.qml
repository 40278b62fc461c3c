pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Favorites

// One favourite in full, with its menu; closes answering true once it was deleted.
Page {
    id: page
    objectName: "favoriteDetailPage"
    property var favorite

    FavoriteDetailPageState {
        id: pageState
        favorite: page.favorite
        onDeleted: Views.popPage(true)
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("详情", "Details")
        canGoBack: true
        onBack: Views.popPage()
        actions: [
            ToolButton {
                id: more
                objectName: "favoriteMenu"
                text: "⋯"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("更多", "More")
                onClicked: menu.popup(more, 0, more.height)
                Menu {
                    id: menu
                    Repeater {
                        model: pageState.menu
                        MenuItem {
                            required property choiceValue modelData
                            objectName: "favoriteMenu-" + modelData.value
                            text: modelData.label
                            onTriggered: pageState.chooseMenu(modelData.value)
                        }
                    }
                }
            }
        ]
    }

    ScrollColumn {
        anchors.fill: parent
        spacing: 12
        QelProgress {
            height: 2
            barHeight: 2
            visible: pageState.busy
        }
        TextEdit {
            visible: pageState.kind === "text"
            objectName: "favoriteText"
            text: pageState.content
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: QelTheme.text.bodyLarge.size
            color: QelTheme.tokens.ink
            selectionColor: QelTheme.comp.selection
        }
        Column {
            visible: pageState.kind === "link"
            spacing: 8
            Text {
                visible: pageState.title !== ""
                width: parent.width
                text: pageState.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            TextEdit {
                width: parent.width
                text: pageState.content
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            QelSubmitButton {
                objectName: "favoriteOpenLink"
                width: parent.width
                label: "↗ " + L10n.pick("打开链接", "Open link")
                onPressed: pageState.openLinkNow()
            }
        }
        Item {
            objectName: "favoriteMedia"
            visible: pageState.kind === "image" || pageState.kind === "video"
            height: pageState.previewFace.kind === AsyncFace.Data && picture.status === Image.Ready
                    ? Math.max(160, Math.min(520, picture.paintedHeight)) : 240
            LoadingState {
                anchors.fill: parent
                visible: pageState.previewFace.kind === AsyncFace.Loading
            }
            EmptyState {
                anchors.fill: parent
                visible: pageState.previewFace.kind === AsyncFace.Error
                icon: "⊘"
                title: pageState.previewError
                Button {
                    objectName: "favoriteRetry"
                    text: L10n.pick("重试", "Retry")
                    onClicked: pageState.retryPreview()
                }
            }
            Rectangle {
                anchors.fill: parent
                visible: pageState.previewFace.kind === AsyncFace.Data
                radius: 12
                color: pageState.kind === "video" ? "#202124" : QelTheme.scheme.surfaceContainer
                clip: true
                Image {
                    id: picture
                    anchors.fill: parent
                    source: pageState.previewPicture !== "" ? "file:" + pageState.previewPicture : ""
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    sourceSize.width: parent.width * Screen.devicePixelRatio
                }
                Text {
                    anchors.centerIn: parent
                    visible: picture.status === Image.Error
                    text: "⊘"
                    font.pixelSize: 32
                    color: Design.tones.inkSecondary
                }
                Rectangle {
                    visible: pageState.kind === "video"
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    radius: 28
                    color: Qt.rgba(0, 0, 0, 0.45)
                    Text { anchors.centerIn: parent; text: "▶"; color: "white"; font.pixelSize: 22 }
                }
                TapHandler { onTapped: pageState.openMedia() }
            }
        }
        Row {
            visible: pageState.kind === "voice"
            spacing: 14
            RoundButton {
                objectName: "favoritePlay"
                width: 56
                height: 56
                enabled: !pageState.busy
                text: pageState.playing ? "■" : "▶"
                font.pixelSize: 22
                ToolTip.visible: hovered
                ToolTip.text: pageState.playing ? L10n.pick("停止", "Stop") : L10n.pick("播放", "Play")
                onClicked: pageState.toggleVoice()
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: pageState.voiceTitle
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.titleMedium.size
                    color: QelTheme.tokens.ink
                }
                Text {
                    text: pageState.sizeText
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: Design.tones.inkSecondary
                }
            }
        }
        Column {
            visible: pageState.kind === "file"
            spacing: 12
            Row {
                spacing: 12
                Rectangle {
                    width: 56
                    height: 56
                    radius: 12
                    color: QelTheme.comp.highlight
                    Text { anchors.centerIn: parent; text: "📄"; font.pixelSize: 26 }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: pageState.name
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.titleMedium.size
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        text: pageState.sizeText
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                }
            }
            QelSubmitButton {
                objectName: "favoriteOpenFile"
                width: parent.width
                enabled: !pageState.busy
                label: L10n.pick("用其他应用打开", "Open in another app")
                onPressed: pageState.openFile()
            }
        }
        Text {
            objectName: "favoriteMeta"
            text: pageState.meta
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            color: Design.tones.inkSecondary
        }
    }
}
