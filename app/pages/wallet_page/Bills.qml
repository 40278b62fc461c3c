pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Wallet

// The month-grouped money list of the records and the ledger: one card a month, more near the
// end, pull to refresh.
QelRefresh {
    id: root
    property BillsModel model
    property bool tappable: false
    signal nearEnd(real remaining)
    signal rowTapped(int row)
    property MoneyTone tones: MoneyTone {}

    ListView {
        id: list
        objectName: "billsList"
        model: root.model
        boundsBehavior: Flickable.DragOverBounds
        topMargin: 8
        bottomMargin: 32
        onContentYChanged: root.nearEnd(contentHeight - height - (contentY - originY))
        onContentHeightChanged: root.nearEnd(contentHeight - height - (contentY - originY))
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property string subtitle
            required property string amount
            required property string status
            required property int amountTone
            required property int statusTone
            required property string note
            required property int groupIndex
            required property int groupCount
            required property string month
            width: ListView.view.width
            height: caption.height + card.implicitHeight
            // Each month's first row carries its caption (Qt 6.4's section delegates could not
            // take the section as a required property, so no caption was ever made).
            MonthHeader {
                id: caption
                objectName: "monthCaption" + row.index
                visible: row.groupIndex === 0
                height: visible ? implicitHeight : 0
                x: 4
                text: row.month
            }
            CardRow {
                id: card
                x: 16
                y: caption.height
                width: row.width - 32
                height: implicitHeight
                index: row.groupIndex
                count: row.groupCount
                BillRow {
                    objectName: "billRow" + row.index
                    width: card.width
                    title: row.title
                    subtitle: row.subtitle
                    amount: row.amount
                    status: row.status
                    amountColor: root.tones.of(row.amountTone)
                    statusColor: root.tones.of(row.statusTone)
                    note: row.note
                    tappable: root.tappable
                    onTapped: root.rowTapped(row.index)
                }
            }
        }
    }
}
