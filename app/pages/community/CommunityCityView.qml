pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// The city binding: the catalogue, a search over it, the province sheet and nearby
// suggestions, then the quote of the chosen city and its confirmation. The city page shows it
// under its app bar and closes after a binding; the community tab shows it embedded, where
// it stays.
Item {
    id: view
    objectName: "communityCityView"
    property bool embedded: false
    readonly property alias pageState: pageState

    CommunityCityPageState {
        id: pageState
        embedded: view.embedded
        onCloseRequested: pageState.back()
    }

    // The province and city sheet over the catalogue; a city chosen there is quoted.
    function showProvinceCityPicker() {
        view.forceActiveFocus()
        const sheet = QelOverlays.showQelSheet(Qt.createComponent("ProvinceCityPickerSheet.qml"),
                                               { maxWidth: 640, maxHeightFactor: 0.72 })
        sheet.done.connect(v => { if (typeof v === "number" && v > 0) pageState.selectCity(v) })
    }

    CommunityFailure {
        anchors.fill: parent
        visible: pageState.view === CommunityCityPageState.Failed
        failureText: pageState.bootFailureText
        onRetry: pageState.retryBoot()
    }
    LoadingState {
        anchors.fill: parent
        visible: pageState.view === CommunityCityPageState.Loading
    }

    Column {
        id: body
        visible: pageState.view >= CommunityCityPageState.Recovery
        width: Math.min(parent.width - 32, 600)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        spacing: 8

        QelProgress {
            objectName: "cityBusy"
            width: parent.width
            barHeight: 3
            opacity: pageState.busy ? 1 : 0
        }
        Text {
            objectName: "cityError"
            width: parent.width
            visible: pageState.errorText.length > 0
            text: pageState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.scheme.error
        }

        // Recovery: a sent change must be checked before anything else.
        Column {
            objectName: "cityRecovery"
            visible: pageState.view === CommunityCityPageState.Recovery
            width: parent.width
            topPadding: 24
            spacing: 12
            Text {
                width: parent.width
                text: L10n.pick("正在确认上次绑定结果", "Check your previous city change")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.titleLarge.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            Text {
                width: parent.width
                text: L10n.pick("上次操作尚未确认，请先查询结果，避免重复扣费。",
                                "Check the last result before continuing to avoid duplicate charges.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            QelSubmitButton {
                objectName: "cityCheckResult"
                width: parent.width
                label: L10n.pick("查询换城结果", "Check change result")
                busy: pageState.busy
                onPressed: pageState.checkStatus()
            }
        }

        // The quote of the chosen city.
        Column {
            objectName: "cityQuote"
            visible: pageState.view === CommunityCityPageState.Quote
            width: parent.width
            topPadding: 24
            spacing: 12
            Text {
                objectName: "cityQuoteTitle"
                width: parent.width
                text: pageState.quoteTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.headlineSmall.size
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            Text {
                objectName: "cityQuotePrice"
                width: parent.width
                text: pageState.priceText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.titleMedium.size
                color: QelTheme.scheme.primary
            }
            Text {
                width: parent.width
                text: L10n.pick("绑定后仅浏览这座城市的信息。请确认是你长期使用的城市，之后换绑需消耗雀雀豆。",
                                "Your feed stays within this city. Choose carefully; later changes cost beans.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            Button {
                objectName: pageState.pending ? "cityRefreshStatus" : "cityChooseAgain"
                flat: true
                enabled: !pageState.busy
                text: pageState.pending ? L10n.pick("刷新请求状态", "Refresh request status")
                                        : L10n.pick("重新选择", "Choose again")
                onClicked: pageState.pending ? pageState.checkStatus() : pageState.chooseAgain()
            }
            QelSubmitButton {
                objectName: "cityConfirm"
                width: parent.width
                label: L10n.pick("确认绑定", "Confirm city")
                busy: pageState.busy
                onPressed: pageState.confirmChange()
            }
        }

        // The city list.
        Column {
            id: listPane
            objectName: "cityList"
            visible: pageState.view === CommunityCityPageState.List
            width: parent.width
            height: body.height - y
            spacing: 8
            // No on-screen keyboard covers the page on this desktop.
            readonly property bool keyboardUp: false
            // Text is not scaled on this desktop: a 16-point text stays 16.
            readonly property bool headingShown: pageState.showHeading(keyboardUp, body.height, 16)

            Column {
                visible: listPane.headingShown
                width: parent.width
                topPadding: 16
                spacing: 4
                Text {
                    objectName: "cityHeading"
                    width: parent.width
                    text: pageState.heading
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.titleLarge.size
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Text {
                    width: parent.width
                    text: pageState.hint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.inkSecondary
                }
            }
            QelTextInput {
                id: search
                objectName: "citySearch"
                width: parent.width
                hint: L10n.pick("搜索城市或省份", "Search city or province")
                icon: "⌕"
                onEdited: text => pageState.query = text
                suffix: ToolButton {
                    objectName: "citySearchClear"
                    visible: pageState.searching
                    text: "✕"
                    font.pixelSize: 14
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("清空", "Clear")
                    onClicked: {
                        search.text = ""
                        pageState.query = ""
                    }
                }
            }
            Section {
                visible: pageState.showActions(listPane.keyboardUp)
                width: parent.width
                SettingsRow {
                    objectName: "cityPickManually"
                    title: L10n.pick("手动选择省份 / 城市", "Choose province / city")
                    icon: "🏙"
                    enabled: !pageState.busy && !pageState.catalogueEmpty
                    onTapped: view.showProvinceCityPicker()
                }
                SettingsRow {
                    objectName: "cityLocate"
                    title: L10n.pick("定位推荐城市", "Suggest my city")
                    icon: "⌖"
                    enabled: !pageState.busy
                    onTapped: pageState.locate()
                }
            }
            Text {
                visible: pageState.showActions(listPane.keyboardUp)
                width: parent.width
                text: L10n.pick("仅获取一次位置，不会自动绑定或持续定位。",
                                "Location is used once, without automatic binding or tracking.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodySmall.size
                color: Design.tones.inkSecondary
            }
            SectionLabel {
                visible: pageState.suggestionsShown
                text: L10n.pick("附近城市 · 请核对后选择", "Nearby cities · confirm your choice")
            }
            Text {
                objectName: "cityNote"
                visible: pageState.listNote.length > 0
                width: parent.width
                topPadding: 24
                horizontalAlignment: Text.AlignHCenter
                text: pageState.listNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            ListView {
                id: cities
                objectName: "cityRows"
                width: parent.width
                height: Math.max(0, listPane.height - y)
                clip: true
                model: pageState.rows
                spacing: 0
                onMovementStarted: view.forceActiveFocus()
                delegate: ListItem {
                    id: row
                    required property double cityId
                    required property string title
                    required property string subtitle
                    required property bool current
                    required property bool selectable
                    width: cities.width
                    QelListRow {
                        objectName: "cityRow-" + row.cityId
                        title: row.title
                        subtitle: row.subtitle
                        tappable: true
                        enabled: row.selectable && !pageState.busy
                        onTapped: {
                            view.forceActiveFocus()
                            pageState.selectCity(row.cityId)
                        }
                        trailing: Item {
                            implicitWidth: row.current ? currentText.implicitWidth : 20
                            implicitHeight: 20
                            Text {
                                id: currentText
                                visible: row.current
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.pick("当前城市", "Current")
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodySmall.size
                                color: Design.tones.inkSecondary
                            }
                            QelIcon {
                                visible: !row.current
                                anchors.centerIn: parent
                                glyph: QelIcon.ChevronRight
                                size: 20
                                color: QelInk.secondary
                            }
                        }
                    }
                }
            }
        }
    }
}
