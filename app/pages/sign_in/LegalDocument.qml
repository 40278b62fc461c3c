pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.SignIn

// One legal document: the version line, then its paragraphs, each with its first line in
// semi-bold when it has more than one. Service text is always plain text, and selectable.
Flickable {
    id: root
    property string version
    property var paragraphs: [] // legalParagraph values
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 32
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        TextEdit {
            objectName: "legalVersion"
            width: parent.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            text: L10n.pick("版本", "Version") + " " + root.version
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelInk.secondary
        }
        Repeater {
            model: root.paragraphs
            Column {
                id: paragraph
                required property legalParagraph modelData
                width: column.width
                TextEdit {
                    objectName: "legalHeading"
                    visible: paragraph.modelData.heading.length > 0
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: paragraph.modelData.heading
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    font.weight: Font.DemiBold
                    color: QelTheme.scheme.onSurface
                }
                TextEdit {
                    objectName: "legalBody"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: paragraph.modelData.body
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.scheme.onSurface
                }
            }
        }
    }
}
