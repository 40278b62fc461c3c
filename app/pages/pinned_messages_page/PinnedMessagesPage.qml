import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.PinnedMessages

// The pinned messages of a group room. Not bound: Qt 6.4 makes no bound inline component
// outside its own file, and AsyncView's loader makes the faces.
Page {
    id: page
    objectName: "pinnedMessagesPage"
    property real roomId: 0

    PinnedMessagesPageState {
        id: pageState
        roomId: page.roomId
        Component.onCompleted: start()
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("群置顶消息", "Pinned messages")
        canGoBack: true
        onBack: Views.popPage()
    }

    AsyncView {
        anchors.fill: parent
        face: pageState.face
        retry: () => pageState.retry()
        empty: Component {
            EmptyState {
                objectName: "pinnedEmpty"
                icon: "📌"
                title: L10n.pick("暂无置顶消息", "No pinned messages")
            }
        }
        content: Component {
            PageWidth {
                ListView {
                    objectName: "pinnedList"
                    height: parent ? parent.height : 0
                    model: pageState.model
                    topMargin: 8
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: Item {
                        id: row
                        required property real messageId
                        required property string text
                        required property bool live
                        objectName: "pinned-" + messageId
                        width: ListView.view.width
                        height: Math.max(56, label.implicitHeight + 24)
                        Rectangle {
                            anchors.fill: parent
                            color: tap.pressed && row.live ? QelTheme.comp.highlight : "transparent"
                        }
                        Text {
                            id: pin
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: "📌"
                            font.pixelSize: 18
                        }
                        Text {
                            id: label
                            anchors.left: pin.right
                            anchors.leftMargin: 12
                            anchors.right: unpin.visible ? unpin.left : parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: QelTheme.text.bodyLarge.size
                            color: row.live ? QelTheme.tokens.ink : Design.tones.inkSecondary
                        }
                        ToolButton {
                            id: unpin
                            objectName: "unpin-" + row.messageId
                            visible: pageState.canUnpin
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: "✕"
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.pick("取消消息置顶", "Unpin message")
                            onClicked: pageState.unpin(row.messageId)
                        }
                        TapHandler {
                            id: tap
                            enabled: row.live
                            onTapped: pageState.open(row.messageId)
                        }
                    }
                }
            }
        }
    }
}
