pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// The drop area around a conversation: files and folders dragged from the file manager show
// the drop overlay while they hover, and are handed on by `dropped` (their paths) when let go.
// While the owner prepares earlier drops (`busy`) a progress banner is shown and nothing is
// taken. Neither the overlay nor the banner takes pointer input.
FileDropTarget {
    id: area
    // The conversation's title, shown in the overlay.
    property string label
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }

    Item {
        objectName: "chat-drop-overlay"
        visible: area.accepting && area.hovering
        anchors.fill: parent
        anchors.margins: 12

        QelShadow {
            anchors.fill: parent
            radius: 12
            continuous: false
            shadows: [{ dx: 0, dy: 0, blur: 18, color: Qt.rgba(0, 0, 0, 0.08) }]
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.alpha(QelTheme.scheme.surface, 0.97)
            border.width: 2
            border.color: QelTheme.scheme.primary
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 48
            QelIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: QelIcon.FolderUpload
                size: 48
                color: QelTheme.scheme.primary
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: L10n.pick("松开添加文件", "Drop to add files")
                font.pixelSize: QelTheme.text.titleLarge.size
                font.weight: QelTheme.text.titleLarge.weight
                color: QelTheme.tokens.ink
            }
            Item { width: 1; height: 8 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: area.label
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.scheme.primary
            }
            Item { width: 1; height: 12 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: L10n.pick("拖入后预览，点击发送才上传\n文件夹自动打包为 ZIP，保留目录结构",
                                "Preview first, then click Send to upload\nFolders become ZIP files with their directory structure preserved")
                font.pixelSize: QelTheme.text.bodySmall.size
                color: QelTheme.tokens.inkSecondary
            }
        }
    }

    Item {
        objectName: "chat-drop-banner"
        visible: area.busy
        x: 12
        y: 12
        width: parent.width - 24
        height: bannerRow.implicitHeight + 24

        QelShadow {
            anchors.fill: parent
            radius: 8
            continuous: false
            shadows: [{ dx: 0, dy: 1, blur: 4, color: Qt.rgba(0, 0, 0, 0.16) }]
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: QelTheme.scheme.surfaceContainerHigh
        }
        Row {
            id: bannerRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12
            QelSpinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                strokeWidth: 2
                running: area.busy
            }
            Text {
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: L10n.pick("正在准备文件，文件夹将打包为 ZIP…", "Preparing files and packing folders into ZIP files…")
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.ink
            }
        }
    }
}
