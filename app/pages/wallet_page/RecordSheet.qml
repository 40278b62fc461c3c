pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Wallet

// One record's details; a pending withdrawal offers "撤回", which closes the sheet with true.
Column {
    id: root
    objectName: "recordSheet"
    // Set by the sheet that holds this view.
    property var sheet: null
    readonly property RecordsPageState state: sheet && sheet.options ? sheet.options.state : null
    readonly property bool ready: state !== null
    width: 540
    spacing: 8
    topPadding: 12
    bottomPadding: 24

    Text {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: root.ready ? root.state.sheet.title : ""
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: Design.tones.inkSecondary
    }
    Text {
        objectName: "recordSheetAmount"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: root.ready ? root.state.sheet.amount : ""
        textFormat: Text.PlainText
        font.pixelSize: 34
        font.weight: Font.DemiBold
        color: QelTheme.tokens.ink
    }
    Rectangle {
        x: 16
        width: root.width - 32
        height: 1
        color: QelTheme.comp.divider
    }
    Repeater {
        model: root.ready ? root.state.sheet.labels.length : 0
        delegate: WalletInfoRow {
            required property int index
            width: root.width
            label: root.state.sheet.labels[index]
            value: root.state.sheet.values[index]
        }
    }
    Button {
        objectName: "recordCancel"
        visible: root.ready && root.state.sheet.canCancel
        x: 16
        width: root.width - 32
        height: 46
        text: L10n.pick("撤回", "Cancel request")
        contentItem: Text {
            text: L10n.pick("撤回", "Cancel request")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: QelTheme.scheme.error
            font.pixelSize: QelTheme.text.bodyLarge.size
        }
        background: Rectangle {
            radius: 23
            color: "transparent"
            border.width: 1
            border.color: Qt.alpha(QelTheme.scheme.error, 0.5)
        }
        onClicked: if (root.sheet) root.sheet.finish(true)
    }
}
