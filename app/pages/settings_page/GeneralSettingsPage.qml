pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Settings

// Appearance and language.
Page {
    id: page
    objectName: "generalSettingsPage"
    GeneralSettingsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("通用", "General")
        canGoBack: true
        onBack: Views.popPage()
    }

    PageWidth {
        anchors.fill: parent
        Column {
            topPadding: 16
            Section {
                width: parent.width
                SettingsRow {
                    objectName: "general-appearance"
                    width: parent ? parent.width : 0
                    title: L10n.pick("外观", "Appearance")
                    icon: "◐"
                    value: pageState.appearanceValue
                    onTapped: pageState.openAppearance()
                }
                QelSelectRow {
                    objectName: "general-language"
                    width: parent ? parent.width : 0
                    icon: "文"
                    title: L10n.pick("语言", "Language")
                    value: pageState.language
                    options: pageState.languageOptions
                    cancelLabel: L10n.pick("取消", "Cancel")
                    onChanged: code => pageState.setLanguage(code)
                }
            }
        }
    }
}
