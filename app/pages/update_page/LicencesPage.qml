pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Update

// The open-source components this build ships, under the product's name and version.
Page {
    id: page
    objectName: "licencesPage"
    AboutPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("开源软件许可", "Open-source licenses")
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
                topPadding: 20
                spacing: 6
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.pick("栖木邻里", "Qimu Linli")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.titleLarge.size
                    font.weight: Font.DemiBold
                    color: QelTheme.scheme.onSurface
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: pageState.versionText
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.inkSecondary
                }
                Item { width: 1; height: 12 }
                Section {
                    width: column.width
                    Repeater {
                        model: pageState.licences
                        SettingsRow {
                            required property licenceEntry modelData
                            width: parent ? parent.width : 0
                            tappable: false
                            title: modelData.name
                            value: modelData.licence
                        }
                    }
                }
            }
        }
    }
}
