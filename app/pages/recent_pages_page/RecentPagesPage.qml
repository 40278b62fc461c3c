pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.RecentPages

// The recently visited pages over the chat list; the bottom bar closes the page on a tap or
// an upward fling.
Page {
    id: page
    objectName: "recentPagesPage"

    RecentPagesPageState {
        id: pageState
        onCloseRequested: Views.popPage()
    }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: L10n.pick("最近访问", "Recently visited")
        automaticallyImplyLeading: false
    }

    LoadingState {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Loading
    }
    EmptyState {
        objectName: "recentPagesEmpty"
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Empty
        icon: "🕘"
        title: L10n.pick("还没有访问过的网页", "No pages yet")
        message: L10n.pick("用扫一扫打开的网页会记在这里，在消息列表下拉即可找到",
                           "Pages you open with Scan are kept here. Pull down the chat list to find them.")
    }
    PageWidth {
        anchors.fill: parent
        visible: pageState.face.kind === AsyncFace.Data
        ListView {
            id: list
            objectName: "recentPagesList"
            height: parent ? parent.height : 0
            model: pageState.model
            topMargin: 8
            bottomMargin: 8
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: ListItem {
                id: row
                required property int index
                required property string url
                required property string title
                required property string subtitle
                required property string mark
                required property bool globe
                required property bool pinned
                objectName: "recentPage-" + index
                x: 16
                width: list.width - 32
                QelListRow {
                    title: row.title
                    subtitle: row.subtitle
                    tappable: true
                    onTapped: pageState.open(row.index)
                    leading: SiteMark { mark: row.mark; globe: row.globe }
                    trailing: Row {
                        visible: row.pinned
                        spacing: 4
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "📌"
                            font.pixelSize: 18
                            color: Design.tones.inkSecondary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.pick("置顶", "Pin")
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: Design.tones.inkSecondary
                        }
                    }
                }
                TapHandler {
                    onLongPressed: pageState.openSheet(row.index)
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: pageState.openSheet(row.index)
                }
            }
        }
    }

    footer: Item {
        id: bar
        objectName: "recentPagesBack"
        height: 64
        // Samples of the drag, for its velocity where it ends.
        property real lastY: 0
        property real lastTime: 0
        property real velocity: 0
        Column {
            anchors.centerIn: parent
            spacing: 2
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "⌃"
                font.pixelSize: 20
                color: Design.tones.inkSecondary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.pick("返回消息", "Back to chats")
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
        }
        TapHandler {
            onTapped: pageState.back()
        }
        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: {
                if (active) {
                    bar.lastY = centroid.scenePosition.y
                    bar.lastTime = Date.now()
                    bar.velocity = 0
                } else {
                    pageState.dragEnded(bar.velocity)
                }
            }
            onCentroidChanged: {
                if (!active)
                    return
                const now = Date.now()
                const dt = (now - bar.lastTime) / 1000
                if (dt <= 0)
                    return
                bar.velocity = (centroid.scenePosition.y - bar.lastY) / dt
                bar.lastY = centroid.scenePosition.y
                bar.lastTime = now
            }
        }
    }
}
