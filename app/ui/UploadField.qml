pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui

// Picked files, one row each with its upload's progress, outcome or size, and the add
// button while there is room. The owner form reads `fieldState` for the annex ids.
Column {
    id: root
    property alias purpose: uploadState.purpose
    property alias maxFiles: uploadState.maxFiles
    property alias imagesOnly: uploadState.imagesOnly
    property alias label: uploadState.label
    readonly property UploadFieldState fieldState: uploadState
    spacing: 8

    UploadFieldState { id: uploadState }

    Repeater {
        model: uploadState.rows
        delegate: RowLayout {
            id: row
            objectName: "uploadRow" + index
            required property int index
            required property string name
            required property bool isImage
            required property real progress
            required property int outcome
            required property string sizeText
            width: root.width
            spacing: 12

            Text {
                text: row.isImage ? "🖼" : "🗋"
                font.pixelSize: 22
                color: QelTheme.tokens.inkSecondary
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    color: QelTheme.tokens.ink
                }
                Text {
                    visible: row.outcome === UploadRows.Failed
                    Layout.fillWidth: true
                    text: L10n.pick("上传失败，请删掉后重新添加", "Upload failed. Remove it and add it again")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: QelTheme.scheme.error
                }
                QelProgress {
                    visible: row.outcome === UploadRows.Uploading
                    Layout.fillWidth: true
                    value: row.progress
                }
                Text {
                    visible: row.outcome === UploadRows.Done
                    text: row.sizeText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Design.tones.inkSecondary
                }
            }
            ToolButton {
                objectName: "uploadRemove" + row.index
                flat: true
                implicitWidth: 36
                implicitHeight: 36
                contentItem: Item {
                    QelIcon { anchors.centerIn: parent; glyph: QelIcon.Close; size: 16; color: QelTheme.tokens.inkSecondary }
                }
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("移出", "Remove")
                Accessible.name: ToolTip.text
                onClicked: uploadState.remove(row.index)
            }
        }
    }

    Button {
        objectName: "uploadAdd"
        visible: uploadState.canAdd
        outlined: true
        text: (uploadState.imagesOnly ? "🖼  " : "📎  ") + uploadState.addText
        onClicked: uploadState.pick()
    }
}
