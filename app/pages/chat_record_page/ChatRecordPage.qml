pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatRecord

// A forwarded chat record, read-only: one row per item with the sender, a short time and the
// item's line. Nothing in it opens: a nested record is only its title line.
Page {
    id: page
    objectName: "chatRecordPage"
    property string card

    ChatRecordPageState { id: pageState; card: page.card }

    background: Rectangle { color: QelTheme.comp.pageBackground }
    header: QelAppBar {
        title: pageState.title
        canGoBack: true
        onBack: Views.popPage()
    }

    PageWidth {
        anchors.fill: parent
        ListView {
            objectName: "chatRecordList"
            height: parent ? parent.height : 0
            width: parent ? parent.width : 0
            topMargin: 12
            bottomMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            model: pageState.rows
            delegate: Item {
                id: recordRow
                required property recordRowValue modelData
                required property int index
                objectName: "recordRow-" + index
                width: ListView.view.width
                height: card.implicitHeight
                CardRow {
                index: recordRow.index
                count: recordRow.ListView.view.count
                id: card
                width: parent.width
                Column {
                    x: 16
                    width: parent.width - 32
                    topPadding: 12
                    bottomPadding: 12
                    Row {
                        width: parent.width
                        spacing: 8
                        Text {
                            width: parent.width - time.width - 8
                            text: recordRow.modelData.name
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: QelTheme.scheme.onSurface
                        }
                        Text {
                            id: time
                            text: recordRow.modelData.time
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Design.tones.inkTertiary
                        }
                    }
                    Item { width: 1; height: 6 }
                    Text {
                        objectName: "recordText"
                        width: parent.width
                        text: recordRow.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.4
                        font.pixelSize: 15
                        color: QelTheme.scheme.onSurface
                    }
                }
                }
            }
        }
    }
}
