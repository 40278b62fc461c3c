import QtQuick
import QtQuick.Controls
import Velmora.Kit

GalleryBackdrop {
    Component {
        id: body
        Column {
            property var sheet
            spacing: 12
            padding: 20
            Text { text: "选择城市 Choose a city"; font.pixelSize: QelTheme.text.titleMedium.size; font.weight: Font.DemiBold; color: QelTheme.tokens.ink }
            Text { width: 460; wrapMode: Text.Wrap; text: "The feed shows posts from the city you pick. You can change it at any time."; font.pixelSize: QelTheme.text.bodyMedium.size; color: QelTheme.tokens.inkSecondary }
            TextField { width: 460; placeholderText: "搜索城市 Search cities" }
            Row {
                spacing: 10
                Button { text: "上海 Shanghai"; onClicked: sheet.finish("sh") }
                Button { text: "杭州 Hangzhou"; outlined: true; onClicked: sheet.finish("hz") }
            }
        }
    }
    Component.onCompleted: QelOverlays.showQelSheet(body, { maxHeightFactor: 0.7 })
}
