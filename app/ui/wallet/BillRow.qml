pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design

// A two-line money row of the record lists: title, subtitle and note on the left; amount and
// status on the right.
Rectangle {
    id: root
    property string title
    property string subtitle
    property string amount
    property string status
    property color amountColor: QelTheme.tokens.ink
    property color statusColor: Design.tones.inkSecondary
    property string note
    property bool tappable: false
    signal tapped()
    color: QelTheme.tokens.surface
    implicitHeight: content.implicitHeight + 24
    TapHandler { enabled: root.tappable; onTapped: root.tapped() }
    RowLayout {
        id: content
        x: 16
        y: 12
        width: root.width - 32
        spacing: 12
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
                color: QelTheme.tokens.ink
            }
            Text {
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
            Text {
                objectName: "billNote"
                visible: root.note.length > 0
                width: parent.width
                text: root.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
        Column {
            Layout.alignment: Qt.AlignTop
            spacing: 2
            Text {
                anchors.right: parent.right
                text: root.amount
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: 600
                color: root.amountColor
            }
            Text {
                anchors.right: parent.right
                text: root.status
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: root.statusColor
            }
        }
    }
}
