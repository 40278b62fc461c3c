pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Update

// The product and its version, the way to the update page and the licences.
Page {
    id: page
    objectName: "aboutPage"
    AboutPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("关于栖木邻里", "About Qimu Linli")
        canGoBack: true
        onBack: Views.popPage()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        PageWidth {
            width: parent.width
            Column {
                id: column
                topPadding: 32
                spacing: 10
                BrandMark { anchors.horizontalCenter: parent.horizontalCenter; size: 72 }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.pick("栖木邻里", "Qimu Linli")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.titleLarge.size
                    font.weight: Font.DemiBold
                    color: QelTheme.scheme.onSurface
                }
                Text {
                    objectName: "aboutVersion"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: pageState.versionText
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.inkSecondary
                }
                Item { width: 1; height: 14 }
                Section {
                    width: column.width
                    SettingsRow {
                        objectName: "aboutUpdate"
                        visible: pageState.showsUpdateRow
                        width: parent ? parent.width : 0
                        title: L10n.pick("版本更新", "Software update")
                        badge: pageState.updateBadge
                        onTapped: pageState.openUpdate()
                    }
                    SettingsRow {
                        objectName: "aboutLicences"
                        width: parent ? parent.width : 0
                        title: L10n.pick("开源软件许可", "Open-source licenses")
                        onTapped: pageState.openLicences()
                    }
                }
                Item { width: 1; height: 18 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, column.width - 32)
                    spacing: 6
                    Text {
                        text: "⛨"
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkTertiary
                    }
                    Text {
                        objectName: "aboutFooter"
                        width: Math.min(implicitWidth, column.width - 56)
                        text: L10n.pick("聊天记录从本机读取，数据处理规则见隐私政策",
                                        "History is read from your device. See the privacy policy for data processing.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: Design.tones.inkTertiary
                    }
                }
            }
        }
    }
}
