pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Settings

// The settings hub: the account, message and app rows whose pages are there, then sign-out.
Page {
    id: page
    objectName: "settingsPage"
    SettingsPageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("设置", "Settings")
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
                topPadding: 8
                Repeater {
                    model: pageState.sections
                    Column {
                        id: sectionColumn
                        required property settingsSectionValue modelData
                        required property int index
                        width: column.width
                        SectionLabel { width: parent.width; text: sectionColumn.modelData.caption }
                        Section {
                            width: parent.width
                            Repeater {
                                model: sectionColumn.modelData.rows
                                SettingsRow {
                                    required property settingsRowValue modelData
                                    objectName: "settings-" + modelData.key
                                    width: parent ? parent.width : 0
                                    title: modelData.title
                                    icon: modelData.icon
                                    value: modelData.value
                                    badge: modelData.badge
                                    dot: modelData.dot
                                    onTapped: pageState.open(modelData.key)
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 24 }
                Section {
                    width: column.width
                    ListItem {
                        width: parent ? parent.width : 0
                        QelListRow {
                            objectName: "settingsSignOut"
                            tappable: true
                            onTapped: pageState.signOut()
                            title: ""
                            Text {
                                anchors.centerIn: parent
                                text: L10n.pick("退出登录", "Sign out")
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodyLarge.size
                                font.weight: Font.DemiBold
                                color: QelTheme.scheme.error
                            }
                        }
                    }
                }
            }
        }
    }
}
