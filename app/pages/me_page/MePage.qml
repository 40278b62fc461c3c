import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Me

// The root of the "me" tab. Wide windows: an app bar and the compact header; narrow ones: the
// large header with the quick actions overlapping it.
Rectangle {
    id: page
    objectName: "mePage"
    readonly property bool wide: Views.isWideLayout(width)
    color: QelTheme.comp.pageBackground
    MePageState { id: pageState }

    // The user: avatar, name and account; offline a chip, else the QR button and a chevron.
    component Header: Item {
        id: header
        property bool large: false
        implicitHeight: Math.max(64, texts.implicitHeight)
        TapHandler { onTapped: pageState.openProfile() }
        Avatar {
            id: avatar
            objectName: "meAvatar"
            anchors.verticalCenter: parent.verticalCenter
            size: 64
            name: pageState.userName
            seed: pageState.userId
            url: pageState.userAvatar
        }
        Column {
            id: texts
            anchors.left: avatar.right
            anchors.leftMargin: 14
            anchors.right: end.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                width: parent.width
                text: pageState.userName
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: header.large ? QelTheme.text.titleLarge.size : QelTheme.text.titleMedium.size
                font.weight: Font.Bold
                color: QelTheme.tokens.ink
            }
            Text {
                width: parent.width
                text: pageState.accountLine
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelInk.secondary
            }
        }
        Row {
            id: end
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Rectangle {
                objectName: "meOfflineChip"
                visible: pageState.offline
                anchors.verticalCenter: parent.verticalCenter
                width: chip.implicitWidth + 20
                height: 28
                radius: 14
                color: Qt.alpha(QelTheme.tokens.ink, 0.08)
                Text {
                    id: chip
                    anchors.centerIn: parent
                    text: "☁ " + L10n.pick("当前离线", "Offline")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: QelInk.secondary
                }
            }
            ToolButton {
                objectName: "meQrButton"
                visible: pageState.showsQrButton
                enabled: pageState.qrEnabled
                text: "▣"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("我的二维码", "My QR code")
                Accessible.name: L10n.pick("我的二维码", "My QR code")
                onClicked: pageState.openCard()
            }
            QelIcon {
                visible: pageState.showsQrButton
                anchors.verticalCenter: parent.verticalCenter
                glyph: QelIcon.ChevronRight
                size: 20
                color: QelInk.secondary
            }
        }
    }

    QelAppBar {
        id: appBar
        objectName: "meAppBar"
        visible: page.wide
        width: parent.width
        height: visible ? implicitHeight : 0
        title: L10n.pick("我", "Me")
    }

    Flickable {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds
        PageWidth {
            width: parent.width
            Column {
                id: column
                topPadding: page.wide ? 12 : 0
                BrandHero {
                    objectName: "meHero"
                    visible: pageState.hasUser
                    x: 12
                    width: parent.width - 24
                    padding: 16
                    Column {
                        width: parent.width
                        Item { width: 1; height: page.wide ? 0 : 8 }
                        Header {
                            objectName: "meHeader"
                            width: parent.width
                            large: !page.wide
                        }
                    }
                }
                Item { width: 1; height: page.wide ? 12 : 0 }
                // Narrow only: the three quick actions over the hero's lower edge.
                Item {
                    visible: !page.wide
                    width: parent.width
                    height: visible ? quickCard.height - 16 + 12 : 0
                    QelCard {
                        id: quickCard
                        objectName: "meQuickActions"
                        x: 12
                        y: pageState.hasUser ? -16 : 12
                        width: parent.width - 24
                        height: 96
                        Row {
                            anchors.fill: parent
                            Repeater {
                                model: pageState.quickActions
                                Item {
                                    id: quick
                                    required property meQuickAction modelData
                                    objectName: "me-" + modelData.key
                                    width: quickCard.width / 3
                                    height: quickCard.height
                                    opacity: modelData.enabled ? 1 : 0.45
                                    TapHandler {
                                        enabled: quick.modelData.enabled
                                        onTapped: pageState.open(quick.modelData.key)
                                    }
                                    Column {
                                        anchors.centerIn: parent
                                        spacing: 6
                                        IconDisc {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            icon: quick.modelData.icon
                                            size: 44
                                        }
                                        Text {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: quick.modelData.label
                                            textFormat: Text.PlainText
                                            font.pixelSize: QelTheme.text.bodyMedium.size
                                            font.weight: Font.Medium
                                            color: QelTheme.tokens.ink
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Repeater {
                    model: page.wide ? pageState.wideSections : pageState.sections
                    Column {
                        id: sectionColumn
                        required property settingsSectionValue modelData
                        required property int index
                        width: column.width
                        Item { width: 1; height: sectionColumn.index > 0 ? 12 : 0 }
                        Section {
                            width: parent.width
                            Repeater {
                                model: sectionColumn.modelData.rows
                                SettingsRow {
                                    required property settingsRowValue modelData
                                    objectName: "me-" + modelData.key
                                    width: parent ? parent.width : 0
                                    title: modelData.title
                                    icon: modelData.icon
                                    dot: modelData.dot
                                    onTapped: pageState.open(modelData.key)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
