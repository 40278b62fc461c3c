pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Pages.Community

// Tipping a post: its preset amounts, or another amount typed; closes with the amount text.
Item {
    id: root
    objectName: "communityTipSheet"
    property var sheet: null
    // {state}: the post's page state.
    property var options: ({})
    readonly property CommunityDetailState pageState: root.options.state || null
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 20
        y: 16
        width: parent.width - 40
        spacing: 12
        Text {
            text: L10n.pick("打赏", "Tip")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Text {
            width: parent.width
            text: L10n.pick("个人帖进入作者的雀雀豆余额，应用号帖进入应用号钱包。打赏后不退。",
                            "A personal post pays its author. An application post pays the application wallet. Tips are not refunded.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: VD.Design.tones.inkSecondary
        }
        Repeater {
            model: root.pageState ? root.pageState.tipPresets : []
            delegate: QelListRow {
                id: preset
                required property string modelData
                objectName: "communityTipPreset-" + preset.modelData
                width: column.width
                title: preset.modelData + L10n.pick(" 雀雀豆", " beans")
                tappable: true
                onTapped: if (root.sheet) root.sheet.finish(preset.modelData)
            }
        }
        Row {
            width: parent.width
            spacing: 10
            QelTextInput {
                id: other
                objectName: "communityTipAmount"
                width: parent.width - ok.width - 10
                hint: L10n.pick("其他金额", "Other amount")
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                hideCounter: true
                maxLength: 16
                suffix: Text {
                    text: L10n.pick("雀雀豆", "beans")
                    textFormat: Text.PlainText
                    color: VD.Design.tones.inkSecondary
                }
            }
            Button {
                id: ok
                objectName: "communityTipOk"
                anchors.verticalCenter: other.verticalCenter
                text: L10n.pick("确定", "OK")
                highlighted: true
                onClicked: {
                    if (root.pageState && root.pageState.takeTipAmount(other.text) && root.sheet)
                        root.sheet.finish(other.text.trim())
                }
            }
        }
    }
}
