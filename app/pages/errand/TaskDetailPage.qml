pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// One errand task: what it is, the people, and for its parties the address, phones, delivery,
// money, dispute and reviews; below, one button per action the service allows now.
Page {
    id: page
    objectName: "taskDetailPage"
    property alias taskId: pageState.taskId
    property ReviewDialogState reviewInput: null

    TaskDetailPageState {
        id: pageState
        onReviewRequested: (result, input) => {
            page.reviewInput = input
            const inner = QelOverlays.showQelDialog(
                [{ label: L10n.pick("取消", "Cancel"), value: false, tone: "normal" },
                 { label: L10n.pick("提交评价", "Send review"), value: true, tone: "primary" }],
                L10n.pick("评价", "Review"), "", reviewContent)
            inner.done.connect(v => result.finish(v === true))
        }
    }

    Component {
        id: reviewContent
        Column {
            id: review
            objectName: "reviewDialogContent"
            width: parent ? parent.width : 276
            spacing: 12
            readonly property ReviewDialogState input: page.reviewInput
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Repeater {
                    model: 5
                    delegate: ToolButton {
                        id: star
                        required property int index
                        objectName: "reviewStar" + (index + 1)
                        text: review.input && index + 1 <= review.input.rating ? "★" : "☆"
                        font.pixelSize: 26
                        onClicked: if (review.input) review.input.rating = index + 1
                    }
                }
            }
            QelTextInput {
                objectName: "reviewContent"
                width: parent.width
                hint: L10n.pick("说说这次合作（选填）", "How did it go? (optional)")
                maxLength: 300
                maxLines: 4
                hideCounter: true
                onEdited: t => { if (review.input) review.input.content = t }
            }
        }
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("任务详情", "Task")
        canGoBack: true
        onBack: Views.popPage()
        actions: ToolButton {
            objectName: "taskRefresh"
            text: "⟳"
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("刷新", "Refresh")
            onClicked: pageState.reload()
        }
    }

    LoadingState {
        visible: pageState.face.kind === AsyncFace.Loading
        anchors.fill: parent
    }
    FailureState {
        visible: pageState.face.kind === AsyncFace.Error
        anchors.fill: parent
        failure: pageState.face.failure
        retry: () => pageState.reload()
    }
    QelRefresh {
        id: refresh
        visible: pageState.face.kind === AsyncFace.Data
        anchors.fill: parent
        onRefreshRequested: { pageState.reload(); refresh.refreshing = false }
        Flickable {
            id: scroller
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            PageWidth {
                width: scroller.width
                TaskBody {
                    id: body
                    y: 8
                    detail: pageState.detail
                    briefFiles: pageState.briefFiles
                    deliveryFiles: pageState.deliveryFiles
                    disputeFiles: pageState.disputeFiles
                    onCopyPhone: number => pageState.copyPhone(number)
                    onCallPhone: number => pageState.callPhone(number)
                }
            }
        }
    }

    footer: Item {
        visible: pageState.face.kind === AsyncFace.Data && pageState.actions.length > 0
        implicitHeight: visible ? bar.implicitHeight + 24 : 0
        RowLayout {
            id: bar
            objectName: "taskActionBar"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: Math.min(parent.width - 32, 720)
            spacing: 12
            Repeater {
                model: pageState.actions
                delegate: Button {
                    id: action
                    required property int index
                    required property actionButtonValue modelData
                    objectName: "taskAction-" + modelData.name
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: !pageState.busy
                    highlighted: modelData.filled
                    flat: false
                    text: modelData.label
                    onClicked: pageState.runAction(modelData.name)
                }
            }
        }
    }
}
