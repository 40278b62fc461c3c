pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// The errand terms of a post: first the kind of task, then where, until when, the reward and
// what publishing holds; publishing closes the page with the terms.
Page {
    id: page
    objectName: "rewardTermsPage"
    property RewardTermsPageState pageState
    onPageStateChanged: if (pageState) pageState.closeRequested.connect(() => Views.popPage())
    readonly property bool ready: pageState !== null && pageState.bootFace.kind === AsyncFace.Data

    component Tiles: Flow {
        id: tiles
        property var tileList: []
        readonly property int columns: width >= 340 ? 2 : 1
        spacing: 10
        Repeater {
            model: tiles.tileList
            delegate: QelCard {
                id: tile
                required property categoryTileValue modelData
                objectName: "errand-category-" + modelData.categoryId
                width: (tiles.width - 10 * (tiles.columns - 1)) / tiles.columns
                implicitHeight: tileBody.implicitHeight + 24
                tappable: true
                onTapped: page.pageState.chooseCategory(modelData.categoryId)
                Column {
                    id: tileBody
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 4
                    Text { text: tile.modelData.icon; font.pixelSize: 24 }
                    Text {
                        width: parent.width
                        text: tile.modelData.title
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        visible: text.length > 0
                        width: parent.width
                        text: tile.modelData.hint
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: Design.tones.inkSecondary
                    }
                    Text {
                        width: parent.width
                        text: tile.modelData.range
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Design.tones.inkSecondary
                    }
                }
            }
        }
    }
    component Rules: QelCard {
        id: rulesCard
        property var rules: []
        property string note
        visible: rules.length > 0 || note.length > 0
        color: Qt.alpha(QelTheme.scheme.primary, 0.06)
        implicitHeight: visible ? rulesBody.implicitHeight + 24 : 0
        Column {
            id: rulesBody
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 4
            Text {
                visible: rulesCard.note.length > 0
                width: parent.width
                text: "ⓘ " + rulesCard.note
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: QelTheme.tokens.ink
            }
            Text {
                visible: rulesCard.rules.length > 0
                text: L10n.pick("任务规则", "Task rules")
                font.weight: Font.DemiBold
                color: QelTheme.tokens.ink
            }
            Repeater {
                model: rulesCard.rules
                delegate: Text {
                    required property string modelData
                    width: rulesBody.width
                    text: "· " + modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Design.tones.inkSecondary
                }
            }
        }
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: page.pageState ? page.pageState.title : ""
        canGoBack: true
        onBack: Views.popPage()
    }

    LoadingState {
        visible: page.pageState !== null && page.pageState.bootFace.kind === AsyncFace.Loading
        anchors.fill: parent
    }
    FailureState {
        visible: page.pageState !== null && page.pageState.bootFace.kind === AsyncFace.Error
        anchors.fill: parent
        failure: page.pageState ? page.pageState.bootFace.failure : null
        retry: () => page.pageState.retryBoot()
    }

    ScrollColumn {
        objectName: "rewardChooser"
        anchors.fill: parent
        visible: page.ready && !page.pageState.hasCategory
        SectionLabel {
            visible: page.ready && page.pageState.offlineTiles.length > 0
            text: L10n.pick("线下跑腿", "Errands")
        }
        Text {
            visible: page.ready && page.pageState.offlineTiles.length > 0
            text: L10n.pick("需要有人到现场去做的事", "Things someone needs to do in person")
            font.pixelSize: 12
            color: Design.tones.inkSecondary
        }
        Tiles {
            width: parent ? parent.width - 32 : 0
            tileList: page.ready ? page.pageState.offlineTiles : []
        }
        SectionLabel {
            visible: page.ready && page.pageState.onlineTiles.length > 0
            text: L10n.pick("线上任务", "Online tasks")
        }
        Text {
            visible: page.ready && page.pageState.onlineTiles.length > 0
            text: L10n.pick("在网上就能完成、交付文件或文字的事", "Things done online, delivered as files or text")
            font.pixelSize: 12
            color: Design.tones.inkSecondary
        }
        Tiles {
            width: parent ? parent.width - 32 : 0
            tileList: page.ready ? page.pageState.onlineTiles : []
        }
        Rules {
            width: parent ? parent.width - 32 : 0
            rules: page.ready ? page.pageState.rules : []
        }
    }

    ScrollColumn {
        objectName: "rewardForm"
        anchors.fill: parent
        visible: page.ready && page.pageState.hasCategory
        Section {
            // A group lays its rows out from its edge: insets are paddings or an inner item.
            Item {
                width: parent ? parent.width : 0
                height: 56
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 10
                    Text { text: page.pageState ? page.pageState.categoryIcon : ""; font.pixelSize: 24 }
                    Column {
                        Layout.fillWidth: true
                        Text {
                            text: page.pageState ? page.pageState.categoryTitle : ""
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: QelTheme.tokens.ink
                        }
                        Text {
                            text: page.pageState ? page.pageState.cityLine : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Design.tones.inkSecondary
                        }
                    }
                    Button {
                        objectName: "rewardChangeCategory"
                        flat: true
                        text: L10n.pick("换一个", "Change")
                        onClicked: page.pageState.changeCategory()
                    }
                }
            }
            Text {
                visible: text.length > 0
                width: parent ? parent.width : 0
                leftPadding: 16
                rightPadding: 16
                bottomPadding: 10
                text: page.pageState ? page.pageState.categoryHint : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Design.tones.inkSecondary
            }
        }
        SectionLabel { text: L10n.pick("服务信息", "Details") }
        Section {
            QelTextInput {
                objectName: "reward-address"
                visible: page.pageState && !page.pageState.online
                width: parent ? parent.width : 0
                label: L10n.pick("详细地址", "Address")
                hint: L10n.pick("门牌号、驿站名称等", "House number, parcel station and so on")
                supportText: L10n.pick("只有接单人能看到", "Only the runner sees this")
                maxLength: 200
                hideCounter: true
                text: page.pageState ? page.pageState.address : ""
                onEdited: t => page.pageState.address = t
                suffix: Button {
                    visible: page.pageState && page.pageState.canPickAddress
                    flat: true
                    text: "📍 " + L10n.pick("从我的地址选择", "Choose from my addresses")
                    onClicked: page.pageState.fromAddresses()
                }
            }
            QelTextInput {
                objectName: "reward-phone"
                width: parent ? parent.width : 0
                label: page.pageState && page.pageState.online ? L10n.pick("联系电话（选填）", "Phone number (optional)")
                                                               : L10n.pick("联系电话", "Phone number")
                supportText: L10n.pick("只有接单人能看到", "Only the runner sees this")
                inputMethodHints: Qt.ImhDialableCharactersOnly
                maxLength: 20
                hideCounter: true
                text: page.pageState ? page.pageState.phone : ""
                onEdited: t => page.pageState.phone = t
            }
            QelListRow {
                objectName: "rewardDeadline"
                width: parent ? parent.width : 0
                tappable: true
                title: "🕒 " + L10n.pick("截止时间", "Deadline")
                trailing: Text {
                    text: (page.pageState ? page.pageState.deadlineText : "") + "  ›"
                    color: page.pageState && page.pageState.deadlineSet ? QelTheme.tokens.ink : Design.tones.inkSecondary
                }
                onTapped: page.pageState.pickDeadline()
            }
            Item {
                width: parent ? parent.width : 0
                height: quickDeadlines.implicitHeight
                QelPillBar {
                    id: quickDeadlines
                    x: 16
                    width: parent.width - 32
                    items: page.pageState ? page.pageState.quickItems : []
                    keys: page.pageState ? page.pageState.quickKeys : []
                    selected: page.pageState ? page.pageState.quickSelected : []
                    onToggle: value => page.pageState.chooseQuickDeadline(value)
                }
            }
        }
        SectionLabel { text: L10n.pick("赏金", "Reward") }
        Section {
            Item {
                width: parent ? parent.width : 0
                height: currencyChoice.implicitHeight
                QelSegmented {
                    id: currencyChoice
                    objectName: "rewardCurrency"
                    x: 16
                    width: parent.width - 32
                    segments: page.pageState ? page.pageState.currencySegments : []
                    value: page.pageState ? page.pageState.currency : ""
                    onChanged: value => page.pageState.chooseCurrency(value)
                }
            }
            QelTextInput {
                objectName: "reward-amount"
                width: parent ? parent.width : 0
                hint: "0.00"
                supportText: page.pageState ? page.pageState.rewardRange : ""
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: page.pageState ? page.pageState.reward : ""
                onEdited: t => { page.pageState.reward = t; text = page.pageState.reward }
                suffix: Text { text: page.pageState ? page.pageState.rewardSuffix : ""; color: Design.tones.inkSecondary }
            }
            QelTextInput {
                objectName: "reward-goods"
                visible: page.pageState && page.pageState.allowGoods
                width: parent ? parent.width : 0
                label: L10n.pick("商品预算（选填）", "Goods budget (optional)")
                supportText: L10n.pick("代买的商品费上限，一起冻结；接单人按小票实报实销，多余的退回给你",
                                       "The most the goods may cost, held as well; the runner is reimbursed by receipt and the rest comes back to you")
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: page.pageState ? page.pageState.goods : ""
                onEdited: t => { page.pageState.goods = t; text = page.pageState.goods }
            }
        }
        SectionLabel { text: L10n.pick("冻结明细", "Funds held") }
        Section {
            Repeater {
                model: page.pageState ? page.pageState.fundsRows : []
                delegate: WalletInfoRow {
                    required property detailRowValue modelData
                    width: parent ? parent.width : 0
                    label: modelData.label
                    value: modelData.value
                }
            }
            WalletInfoRow {
                objectName: "rewardTotal"
                width: parent ? parent.width : 0
                label: L10n.pick("发布时冻结", "Held on publish")
                value: page.pageState ? page.pageState.totalText : ""
            }
            WalletInfoRow {
                objectName: "rewardBalance"
                visible: page.pageState && page.pageState.showBalance
                width: parent ? parent.width : 0
                label: L10n.pick("当前余额", "Balance")
                value: page.pageState ? page.pageState.balanceText : ""
                Button {
                    visible: page.pageState && page.pageState.balanceShort
                    flat: true
                    text: L10n.pick("充值", "Top up")
                    onClicked: page.pageState.topUp()
                }
            }
            Text {
                width: parent ? parent.width : 0
                leftPadding: 16
                rightPadding: 16
                bottomPadding: 10
                text: L10n.pick("接单前可以随时取消并解冻；你确认完成后才付给接单人。",
                                "Cancel any time before someone takes it to release the money; the runner is paid only after you confirm.")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Design.tones.inkSecondary
            }
        }
        Rules {
            width: parent ? parent.width - 32 : 0
            rules: page.pageState ? page.pageState.rules : []
            note: L10n.pick("悬赏随帖子审核，通过后才开放接单；约定发布后不可直接修改。审核未通过或接单前撤回时，冻结款项会退回。",
                            "Rewards open after post review. Terms cannot be edited after publication. Funds are released if rejected or withdrawn before acceptance.")
        }
    }

    footer: Item {
        visible: page.ready && page.pageState.hasCategory
        implicitHeight: visible ? footerRow.implicitHeight + 20 : 0
        RowLayout {
            id: footerRow
            y: 10
            width: parent.width - 32
            spacing: 12
            CheckBox {
                objectName: "rewardAgree"
                Layout.fillWidth: true
                checked: page.pageState ? page.pageState.agreed : false
                text: L10n.pick("我已阅读并遵守任务规则", "I have read and follow the task rules")
                onToggled: page.pageState.agreed = checked
            }
            Column {
                Text { text: L10n.pick("发布时冻结", "Held"); font.pixelSize: 12; color: Design.tones.inkSecondary }
                Text {
                    text: page.pageState ? page.pageState.totalText : ""
                    font.weight: Font.Bold
                    color: QelTheme.tokens.ink
                }
            }
            Button {
                objectName: "rewardPublish"
                highlighted: true
                text: L10n.pick("确认发布并冻结款项", "Publish and hold funds")
                onClicked: page.pageState.publish()
            }
        }
    }
}
