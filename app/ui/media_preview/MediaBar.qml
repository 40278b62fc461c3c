pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.Ui

// The black bar of the media views with white controls: an optional title, a close or back
// button, and the actions given as children.
ToolBar {
    id: root
    property MediaActions actionsState
    property string title: ""
    // A function; the bar starts with a close button that calls it.
    property var closeAction: null
    default property alias actions: row.data
    height: 48
    background: Rectangle { color: "black" }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 0
        MediaBarButton {
            objectName: "close"
            visible: typeof root.closeAction === "function"
            glyph: "✕"
            label: root.actionsState ? root.actionsState.texts.close : ""
            onClicked: { const close = root.closeAction; if (typeof close === "function") close() }
        }
        Text {
            objectName: "mediaTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            text: root.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            elide: Text.ElideRight
        }
        Row {
            id: row
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        }
    }
}
