pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Ui

// A file message: its name and size, downloaded and opened with the desktop on a tap once it
// is delivered.
Rectangle {
    id: card
    property bubbleContent content
    readonly property alias fetch: fetch
    objectName: "fileBubble"
    implicitWidth: 240
    implicitHeight: Math.max(info.implicitHeight, 40) + 24
    radius: 12
    color: QelTheme.tokens.surface
    border.width: 1
    border.color: Qt.rgba(QelTheme.scheme.outline.r, QelTheme.scheme.outline.g, QelTheme.scheme.outline.b, 0.6)
    // The ink response of a press.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: QelTheme.tokens.ink
        opacity: press.pressed ? 0.06 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    AttachmentFetch { id: fetch; content: card.content }

    Column {
        id: info
        x: 12
        y: 12
        width: card.width - 24 - 40 - 12
        spacing: 4
        Text {
            objectName: "fileName"
            width: parent.width
            textFormat: Text.PlainText
            text: card.content.fileName
            font.pixelSize: 16
            font.weight: Font.Medium
            lineHeight: 1.35
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: QelTheme.tokens.ink
        }
        Text {
            objectName: "sizeLine"
            width: parent.width
            textFormat: Text.PlainText
            text: card.content.sizeLine
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelTheme.tokens.inkTertiary
        }
    }
    Item {
        x: card.width - 12 - 40
        y: 12
        width: 40
        height: 40
        readonly property bool working: fetch.busy || fetch.progress >= 0
        Rectangle {
            anchors.fill: parent
            visible: !parent.working
            radius: 10
            color: QelTheme.scheme.primaryContainer
            BubbleIcon { anchors.centerIn: parent; width: 22; height: 22; glyph: BubbleIcon.FileDoc; color: QelTheme.scheme.onPrimaryContainer }
        }
        QelSpinner {
            anchors.centerIn: parent
            visible: parent.working
            size: 20
            strokeWidth: 2.5
            value: fetch.busy ? -1 : fetch.progress
        }
    }
    TapHandler {
        id: press
        enabled: card.content.delivered
        onTapped: fetch.openFile()
    }
    function tap() { fetch.openFile() }
}
