pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The one toast, centred; same dark glass in both themes. Ignores the pointer.
Item {
    id: root
    anchors.fill: parent
    enabled: false
    visible: QelOverlays.toastVisible
    z: 1000

    QelGlass {
        id: glass
        objectName: "toast"
        anchors.centerIn: parent
        width: Math.min(296, label.implicitWidth + 40)
        height: label.implicitHeight + 24
        blur: 24
        radius: 16
        color: QelTheme.tokens.toastFill
        borderColor: QelTheme.tokens.toastBorder
        shadows: QelTheme.tokens.toastShadow
        Text {
            id: label
            objectName: "toastText"
            width: Math.min(implicitWidth, 256)
            anchors.centerIn: parent
            text: QelOverlays.toastText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Medium
            lineHeight: 1.4
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
    // Each new toast starts its own entrance; no exit animation.
    Connections {
        target: QelOverlays
        function onToastChanged() {
            if (QelOverlays.toastVisible)
                enter.restart()
        }
    }
    ParallelAnimation {
        id: enter
        NumberAnimation { target: glass; property: "opacity"; from: 0; to: 1; duration: QelTheme.motion.duration(180) }
        NumberAnimation { target: glass; property: "scale"; from: 0.88; to: 1; duration: QelTheme.motion.duration(180); easing.type: Easing.OutBack }
    }
}
