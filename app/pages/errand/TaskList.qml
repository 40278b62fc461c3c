pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// One paged list of my tasks: loading or its failure first, then the cards (or the empty
// view) under pull-to-refresh, more near the end.
Item {
    id: root
    property string role: "publisher"
    property string scope: "active"
    readonly property TaskListState listState: listState

    TaskListState {
        id: listState
        role: root.role
        scope: root.scope
        onRefreshed: refresh.refreshing = false
    }

    LoadingState {
        visible: listState.face.kind === AsyncFace.Loading
        anchors.fill: parent
    }
    FailureState {
        visible: listState.face.kind === AsyncFace.Error
        anchors.fill: parent
        failure: listState.face.failure
        retry: () => listState.reload()
    }
    QelRefresh {
        id: refresh
        visible: listState.face.kind === AsyncFace.Data || listState.face.kind === AsyncFace.Empty
        anchors.fill: parent
        onRefreshRequested: listState.reload()

        ListView {
            id: list
            objectName: "taskList-" + root.role + "-" + root.scope
            model: listState.model
            boundsBehavior: Flickable.DragOverBounds
            topMargin: 8
            bottomMargin: 8
            spacing: 10
            onContentYChanged: listState.scrolled(contentHeight - height - (contentY - originY))
            onContentHeightChanged: listState.scrolled(contentHeight - height - (contentY - originY))
            header: Item {
                width: ListView.view.width
                height: listState.face.kind === AsyncFace.Empty ? emptyView.implicitHeight + 80 : 0
                EmptyState {
                    id: emptyView
                    objectName: "taskListEmpty"
                    visible: listState.face.kind === AsyncFace.Empty
                    y: 80
                    width: parent.width
                    icon: listState.emptyIcon
                    title: listState.emptyText
                }
            }
            delegate: PageWidth {
                id: row
                required property int index
                required property taskCardValue card
                width: ListView.view.width
                height: taskCard.implicitHeight
                // The page width sets the width of what it holds: the card's inset lives inside.
                Item {
                    height: taskCard.implicitHeight
                    TaskCard {
                        id: taskCard
                        objectName: "taskCard-" + row.card.taskId
                        x: 16
                        width: parent.width - 32
                        card: row.card
                        onTapped: listState.open(row.index)
                    }
                }
            }
            footer: Item {
                width: ListView.view.width
                height: listState.face.kind === AsyncFace.Data ? 68 : 0
                QelSpinner {
                    anchors.centerIn: parent
                    visible: listState.loading
                    width: 36
                    height: 36
                }
                Text {
                    objectName: "taskListEnd"
                    anchors.centerIn: parent
                    visible: !listState.loading && listState.atEnd && listState.face.kind === AsyncFace.Data
                    text: L10n.pick("没有更多了", "That's all")
                    color: QelTheme.tokens.inkSecondary
                    font.pixelSize: 13
                }
            }
        }
    }
}
