pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui
import Velmora.Pages.Shop

// One order: number, total and status, the contact, the items and refund lines, the staff
// note on the desk, and one button per action the service lists (plus Edit note on the desk).
QelCard {
    id: card
    property shopOrderCardValue order
    property bool busy: false
    signal action(string key)

    padding: 14
    implicitHeight: body.implicitHeight + 28
    Column {
        id: body
        width: parent ? parent.width : 0
        spacing: 4
        Text {
            width: parent.width
            text: card.order.headline
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: card.order.contact
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.inkSecondary
        }
        Repeater {
            model: card.order.lines
            Text {
                required property string modelData
                width: body.width
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.ink
            }
        }
        Text {
            width: parent.width
            visible: card.order.manage
            text: card.order.staffNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelTheme.tokens.inkSecondary
        }
        Flow {
            width: parent.width
            spacing: 4
            Repeater {
                model: card.order.actions
                Button {
                    required property choiceValue modelData
                    objectName: "shop-order-action-" + modelData.value
                    flat: true
                    enabled: !card.busy
                    text: modelData.label
                    onClicked: card.action(modelData.value)
                }
            }
        }
    }
}
