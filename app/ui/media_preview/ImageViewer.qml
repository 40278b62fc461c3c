pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Velmora.Ui

// One picture on black: rotate, share and save as in the bar, a right click offers
// "复制图片" / "Copy image". `host` is the preview window's (none in the main window).
Page {
    id: root
    property string path: ""
    property string name: ""
    property var bytes: undefined
    property alias host: actions.host
    property alias chinese: actions.chinese
    property int turns: 0
    readonly property bool hasBytes: root.bytes !== undefined && root.bytes !== null && root.bytes.byteLength > 0
    readonly property bool hasPicture: root.hasBytes || root.path.length > 0
    background: Rectangle { color: "black" }

    MediaActions { id: actions }

    header: MediaBar {
        actionsState: actions
        MediaBarButton {
            objectName: "rotate"
            glyph: "⟳"
            label: actions.texts.rotate
            onClicked: root.turns = (root.turns + 1) % 4
        }
        MediaBarButton {
            id: shareButton
            objectName: "share"
            glyph: "⇪"
            label: actions.texts.share
            enabled: !actions.busy && root.hasPicture
            onClicked: actions.sharePicture(root.path, root.bytes, root.name, shareButton)
        }
        MediaBarButton {
            objectName: "saveAs"
            glyph: "⤓"
            label: actions.texts.saveAs
            enabled: !actions.busy && root.hasPicture
            onClicked: actions.savePicture(root.path, root.bytes, root.name)
        }
    }

    ZoomableMedia {
        id: zoomable
        objectName: "imageZoom"
        anchors.fill: parent
        quarterTurns: root.turns
        onSecondaryTapped: (x, y) => {
            if (actions.busy)
                return
            copyMenu.popup(zoomable, x, y)
        }
        MediaPicture {
            objectName: "picture"
            anchors.fill: parent
            path: root.hasBytes ? "" : root.path
            bytes: root.hasBytes ? root.bytes : new ArrayBuffer(0)
            quarterTurns: root.turns
        }
    }

    Menu {
        id: copyMenu
        MenuItem {
            objectName: "copyImage"
            text: actions.texts.copyImage
            height: 48
            onTriggered: if (!actions.busy) actions.copyPicture(root.path, root.bytes)
        }
    }
}
