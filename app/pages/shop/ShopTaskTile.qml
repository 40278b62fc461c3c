pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A to-do counter: its icon, its count in full, its label; muted while the count is 0.
Rectangle {
    id: root
    property string label
    property string icon
    property string count: "0"
    property bool active: false
    signal tapped()
    implicitHeight: 84
    radius: 12
    color: root.active ? Qt.alpha(QelTheme.tokens.accent, 0.25) : QelTheme.scheme.surfaceContainerHighest
    Rectangle {
        x: 10
        y: 10
        width: 32
        height: 32
        radius: 16
        color: root.active ? QelTheme.tokens.accent : QelTheme.tokens.hairline
        Text {
            anchors.centerIn: parent
            text: root.icon
            color: root.active ? QelTheme.tokens.onAccent : QelTheme.tokens.inkSecondary
        }
    }
    QelBadge {
        objectName: "shopTaskCount"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 14
        text: root.count
        color: root.active ? QelTheme.tokens.accent : QelTheme.tokens.inkTertiary
    }
    Text {
        x: 10
        y: 48
        width: root.width - 20
        text: root.label
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        color: root.active ? QelTheme.tokens.ink : QelTheme.tokens.inkSecondary
        font.pixelSize: QelTheme.text.bodyMedium.size
    }
    TapHandler { onTapped: root.tapped() }
}
