pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design as VD
import Velmora.Pages.Community

// The options of a feed filter: one row per option, the current one ticked; a row closes the
// sheet with its code.
Item {
    id: root
    objectName: "feedFilterSheet"
    property var sheet: null
    // {title, choices (feedOption values), note}: the sheet's options.
    property var options: ({})
    readonly property string note: root.options.note || ""
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 20

    Column {
        id: column
        width: parent.width
        Text {
            x: 20
            width: parent.width - 40
            bottomPadding: 12
            topPadding: 8
            text: root.options.title || ""
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Repeater {
            model: root.options.choices || []
            ItemDelegate {
                id: row
                required property feedOption modelData
                required property int index
                objectName: "feedOption-" + row.index
                width: column.width
                height: 48
                highlighted: row.modelData.selected
                onClicked: if (root.sheet) root.sheet.finish(row.modelData.code)
                contentItem: Item {
                    Text {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 48
                        text: row.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: QelTheme.tokens.ink
                    }
                    QelIcon {
                        visible: row.modelData.selected
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: QelIcon.Check
                        size: 20
                        color: QelTheme.scheme.primary
                    }
                }
            }
        }
        Text {
            visible: root.note.length > 0
            x: 20
            width: parent.width - 40
            topPadding: 20
            bottomPadding: 20
            text: root.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            color: VD.Design.tones.inkSecondary
        }
    }
}
