pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Shop

// The desk's overview: the period, four figures, the to-do counters and the best sellers.
Flickable {
    id: root
    objectName: "shopDashboard"
    property string applicationId
    signal openOrders(string tab)
    signal openLowStock()
    contentHeight: body.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ShopDashboardState {
        id: dashboard
        applicationId: root.applicationId
    }

    function toneOf(index) {
        const pairs = Design.tones.tonePairs
        return pairs.length > 0 ? pairs[index % pairs.length].foreground : QelTheme.tokens.accent
    }

    Column {
        id: body
        x: 12
        y: 12
        width: root.width - 24
        spacing: 12
        QelSegmented {
            objectName: "shopStatsRange"
            width: Math.min(parent.width, 360)
            segments: dashboard.ranges
            value: dashboard.range
            onChanged: value => dashboard.chooseRange(value)
        }
        Row {
            visible: dashboard.errorText.length > 0
            width: parent.width
            spacing: 8
            Text {
                objectName: "shopStatsError"
                width: parent.width - retry.width - 8
                anchors.verticalCenter: parent.verticalCenter
                text: dashboard.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: QelTheme.tokens.danger
            }
            Button {
                id: retry
                objectName: "shopStatsRetry"
                flat: true
                text: L10n.pick("重试", "Retry")
                onClicked: dashboard.retry()
            }
        }
        LoadingState {
            width: parent.width
            visible: dashboard.loading
        }
        Row {
            visible: dashboard.metrics.length > 0
            width: parent.width
            spacing: 12
            Repeater {
                model: dashboard.metrics
                MetricCard {
                    required property choiceValue modelData
                    width: (body.width - 36) / 4
                    label: modelData.label
                    value: modelData.detail
                    tone: root.toneOf(modelData.value)
                }
            }
        }
        QelCard {
            id: todo
            visible: dashboard.tasks.length > 0
            width: parent.width
            height: todoColumn.implicitHeight + 24
            readonly property real inner: width - 24
            readonly property int columns: dashboard.columns(inner)
            Column {
                id: todoColumn
                x: 12
                y: 12
                width: todo.inner
                spacing: 10
                Text {
                    text: "☑ " + L10n.pick("待处理", "To do")
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Flow {
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: dashboard.tasks
                        ShopTaskTile {
                            required property choiceValue modelData
                            objectName: "shopTask-" + modelData.value
                            width: (todo.inner - (todo.columns * 12 - 12)) / todo.columns
                            label: modelData.label
                            icon: modelData.icon
                            count: modelData.detail
                            active: modelData.selected
                            onTapped: modelData.value === "low_stock" ? root.openLowStock() : root.openOrders(modelData.value)
                        }
                    }
                }
            }
        }
        QelCard {
            id: best
            visible: dashboard.metrics.length > 0
            width: parent.width
            height: bestColumn.implicitHeight + 24
            Column {
                id: bestColumn
                x: 12
                y: 12
                width: best.width - 24
                spacing: 8
                Item {
                    width: parent.width
                    height: 22
                    Text {
                        text: L10n.pick("热销 TOP5", "Top 5 products")
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        anchors.right: parent.right
                        text: L10n.pick("销量 · 成交额", "Sold · Revenue")
                        color: QelTheme.tokens.inkSecondary
                        font.pixelSize: QelTheme.text.bodySmall.size
                    }
                }
                Text {
                    visible: dashboard.top.length === 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "🛍 " + L10n.pick("暂无成交", "No sales yet")
                    color: QelTheme.tokens.inkSecondary
                }
                Repeater {
                    model: dashboard.top
                    Item {
                        id: line
                        required property choiceValue modelData
                        width: bestColumn.width
                        height: Math.max(title.implicitHeight, 24)
                        Text {
                            id: rank
                            width: 32
                            text: line.modelData.icon
                            font.weight: Font.Bold
                            color: QelTheme.tokens.accent
                        }
                        Text {
                            id: title
                            x: 36
                            width: line.width - 36 - figures.implicitWidth - 12
                            text: line.modelData.label
                            textFormat: Text.PlainText
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            color: QelTheme.tokens.ink
                        }
                        Text {
                            id: figures
                            anchors.right: parent.right
                            text: line.modelData.detail
                            textFormat: Text.PlainText
                            color: QelTheme.tokens.inkSecondary
                        }
                    }
                }
            }
        }
    }
}
