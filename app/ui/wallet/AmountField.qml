pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// The large amount entry: "¥" for yuan (a token icon for any other currency), the field, and
// a divider under it. Every edit passes the money filter.
Column {
    id: root
    property string currency: "CNY"
    property alias text: input.text
    signal edited(string text)
    spacing: 0
    RowLayout {
        width: root.width
        spacing: 8
        Text {
            objectName: "amountSign"
            visible: root.currency === "CNY"
            text: "¥"
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: 600
            color: Design.tones.inkSecondary
        }
        Text {
            objectName: "amountToken"
            visible: root.currency !== "CNY"
            text: "◎"
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: Design.tones.inkSecondary
        }
        PlainDecoration {
            id: input
            objectName: "amountInput"
            Layout.fillWidth: true
            hint: "0.00"
            font.pixelSize: 30
            font.weight: 700
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onTextEdited: {
                const filtered = Views.amountInput(text)
                if (filtered !== text)
                    text = filtered
                root.edited(text)
            }
        }
    }
    Rectangle {
        width: root.width
        height: 1
        color: QelTheme.tokens.hairline
    }
}
