pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Pages.Community

// Buying a paid pin: one row per package; closes with the package's index.
Item {
    id: root
    objectName: "communityPinSheet"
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
            text: L10n.pick("付费置顶", "Paid pin")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Text {
            width: parent.width
            text: L10n.pick("只排在同城公开信息流前面。未用完的时间不退；撤回或改为非公开后不再置顶。",
                            "It leads the public city feed. Unused time is not refunded, and leaving that audience ends the placement.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: VD.Design.tones.inkSecondary
        }
        Repeater {
            model: root.pageState ? root.pageState.pinPackages : []
            delegate: QelListRow {
                id: row
                required property pinPackage modelData
                objectName: "communityPinPackage-" + row.modelData.index
                width: column.width
                title: row.modelData.title
                tappable: true
                trailing: Text {
                    text: row.modelData.price
                    textFormat: Text.PlainText
                    color: VD.Design.tones.inkSecondary
                }
                onTapped: if (root.sheet) root.sheet.finish(row.modelData.index)
            }
        }
    }
}
