import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui

// The forward sheet's content: the title and the send button, the search field, then the
// candidate rooms with their ticks (or the state's loading, failed or empty face). Send
// closes the sheet with true; the choice stays on the state. Not bound: Qt 6.4 makes no
// bound delegate outside its own context.
Item {
    id: root
    objectName: "forwardSheet"
    // Set by the sheet that holds this view.
    property var sheet: null
    property ForwardSheetState state: sheet && sheet.options ? sheet.options.state : null
    property real windowHeight: Window.window ? Window.window.height : 720
    implicitWidth: 540
    implicitHeight: windowHeight * 0.8

    function close(sent) {
        if (sheet)
            sheet.finish(sent)
    }
    // The user signed out or changed: closed without a choice.
    readonly property bool closing: state !== null && state.closing
    onClosingChanged: if (closing) close(false)

    Item {
        id: headerRow
        width: parent.width
        height: Math.max(56, titleText.implicitHeight + 8)
        Text {
            id: titleText
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.right: send.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.pick("转发给", "Forward to")
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Button {
            id: send
            objectName: "forwardSend"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: 40
            highlighted: true
            enabled: root.state !== null && root.state.chosenCount > 0
            text: root.state ? root.state.sendLabel : ""
            onClicked: root.close(true)
        }
    }
    QelSearchField {
        id: search
        objectName: "forwardSearch"
        anchors.top: headerRow.bottom
        x: 16
        width: parent.width - 32
        hint: L10n.pick("搜索好友或群聊", "Search friends or group chats")
        onSearch: (text) => { if (root.state) root.state.query = text }
    }
    Item {
        anchors.top: search.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        LoadingState {
            visible: root.state !== null && root.state.phase === ForwardSheetState.Phase.Loading
            anchors.fill: parent
        }
        FailureState {
            visible: root.state !== null && root.state.phase === ForwardSheetState.Phase.Failed
            anchors.fill: parent
            failure: root.state.failure
            retry: () => { if (root.state) root.state.retry() }
        }
        EmptyState {
            objectName: "forwardEmpty"
            visible: root.state !== null && root.state.phase === ForwardSheetState.Phase.Empty
            anchors.fill: parent
            icon: "☺"
            title: root.state ? root.state.emptyTitle : ""
            message: root.state ? root.state.emptyMessage : ""
        }
        ListView {
            id: list
            objectName: "forwardRooms"
            visible: root.state !== null && root.state.phase === ForwardSheetState.Phase.Ready
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.state ? root.state.rows : null
            delegate: Item {
                id: row
                required property real roomId
                required property string title
                required property string subtitle
                required property string kind
                required property string avatarUrl
                required property real avatarSeed
                required property bool checked
                objectName: "forward-room-" + roomId
                width: list.width
                height: 64
                Rectangle {
                    anchors.fill: parent
                    color: tap.pressed ? QelTheme.comp.highlight : "transparent"
                }
                IconDisc {
                    visible: row.kind.length > 0
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    size: 40
                    icon: row.kind === "self" ? "🖥" : "👥"
                }
                Avatar {
                    visible: row.kind.length === 0
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.title
                    seed: row.avatarSeed
                    url: row.avatarUrl
                    size: 40
                }
                Column {
                    x: 72
                    width: box.x - x - 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: row.title
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        width: parent.width
                        text: row.subtitle
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkSecondary
                    }
                }
                CheckBox {
                    id: box
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    checked: row.checked
                    onToggled: { if (root.state) root.state.toggle(row.roomId) }
                }
                TapHandler {
                    id: tap
                    onTapped: { if (root.state) root.state.toggle(row.roomId) }
                }
            }
        }
    }
}
