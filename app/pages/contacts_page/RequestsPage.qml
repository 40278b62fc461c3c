pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Contacts

// New friends: every request with its state, how it came, the introduction and the time;
// accept and decline on the pending ones, beside the tile or below it when narrow.
Page {
    id: page
    objectName: "requestsPage"
    readonly property real textScale: QelTheme.text.titleMedium.size / 16

    RequestsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("新的朋友", "New friends")
        canGoBack: true
        onBack: pageState.back()
    }

    component AnswerButtons: Row {
        id: answer
        property real requestId: 0
        property bool busy: false
        spacing: 8
        height: 52
        QelSpinner {
            visible: answer.busy
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            strokeWidth: 2.5
        }
        Button {
            objectName: "requestDecline-" + answer.requestId
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            enabled: !answer.busy
            implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: 44
            text: L10n.pick("拒绝", "Decline")
            onClicked: pageState.respond(answer.requestId, false)
        }
        TonalButton {
            objectName: "requestAccept-" + answer.requestId
            anchors.verticalCenter: parent.verticalCenter
            enabled: !answer.busy
            implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: 44
            text: L10n.pick("接受", "Accept")
            onClicked: pageState.respond(answer.requestId, true)
        }
    }

    // The faces side by side rather than through AsyncView's loader: a bound component cannot
    // be made by a loader of another file on Qt 6.4.
    LoadingState {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Loading
    }
    FailureState {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Error
        failure: pageState.face.failure
        retry: () => pageState.retry()
    }
    EmptyState {
        objectName: "requestsEmpty"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Empty
        icon: "+"
        title: L10n.pick("暂时没有新的好友请求", "No friend requests")
    }
    ListView {
        id: list
        objectName: "requestsList"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        clip: true
        topMargin: 12
        bottomMargin: 12
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        model: pageState.model
        delegate: Item {
            id: block
            required property real requestId
            required property real personId
            required property string title
            required property string subtitle
            required property string name
            required property string avatar
            required property bool pending
            required property bool busy
            required property string error
            readonly property bool beside: pageState.buttonsBeside(width, page.textScale)
            objectName: "request-" + requestId
            x: 12
            width: ListView.view.width - 24
            height: card.height

            QelCard {
                id: card
                width: parent.width
                implicitHeight: column.implicitHeight
                Column {
                    id: column
                    width: parent.width
                    ContactTile {
                        width: parent.width
                        personId: block.personId
                        title: block.title
                        name: block.name
                        avatar: block.avatar
                        subtitle: block.subtitle
                        onTapped: pageState.open(block.requestId)
                        trailing: AnswerButtons {
                            visible: block.pending && block.beside
                            width: visible ? implicitWidth : 0
                            requestId: block.requestId
                            busy: block.busy
                        }
                    }
                    AnswerButtons {
                        visible: block.pending && !block.beside
                        height: visible ? 52 : 0
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        requestId: block.requestId
                        busy: block.busy
                    }
                    Text {
                        objectName: "requestError-" + block.requestId
                        visible: block.error.length > 0
                        width: parent.width - 32
                        x: 16
                        bottomPadding: 10
                        text: block.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: QelTheme.scheme.error
                    }
                }
            }
        }
    }
}
