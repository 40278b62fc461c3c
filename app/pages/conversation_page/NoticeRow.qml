pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A centred line across the list: a time separator (emphasis, in a pill) or a system entry.
Item {
    id: root
    property string text
    property bool emphasis: false
    signal longPressed(point position)

    // Light pill on light backgrounds (relative luminance of at least 0.1), dark otherwise.
    readonly property real backgroundLuminance: {
        const c = QelTheme.tokens.background
        const lin = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
    }

    implicitWidth: 320
    implicitHeight: label.implicitHeight + (emphasis ? 2 * 2.5 : 0) + (emphasis ? 20 : 16)

    Rectangle {
        visible: root.emphasis
        anchors.centerIn: label
        width: label.implicitWidth + 20
        height: label.implicitHeight + 5
        radius: height / 2
        color: root.backgroundLuminance >= 0.1 ? Qt.rgba(0, 0, 0, 0.06) : Qt.rgba(1, 1, 1, 0.12)
    }
    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 64)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.text
        font.pixelSize: 12
        font.weight: root.emphasis ? Font.Medium : Font.Normal
        color: QelTheme.tokens.inkSecondary
    }
    TapHandler {
        enabled: !root.emphasis
        onLongPressed: root.longPressed(point.position)
    }
}
