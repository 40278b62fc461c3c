pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Ui
import Velmora.Pages.Community

// Writing a post or editing one: the text, up to six photos and where and how long it is
// shown. Pushed by its route; it closes after a publication, and going back asks first when
// something would be lost.
Page {
    id: page
    objectName: "communityComposePage"
    property alias postId: pageState.postId
    property alias serviceId: pageState.serviceId

    CommunityComposeState {
        id: pageState
    }

    readonly property bool locked: pageState.locked

    CommunitySheets { id: sheets }
    function openCategorySheet() {
        sheets.showCategorySheet(pageState.categoryOptions()).done.connect(v => pageState.chooseCategory(v))
    }

    Keys.onEscapePressed: pageState.back()
    background: QelAmbientBackground {}
    header: QelAppBar {
        title: pageState.pageTitle
        canGoBack: true
        onBack: pageState.back()
        actions: Row {
            Button {
                objectName: "community-publish"
                visible: pageState.canPublish && !pageState.publishInBar
                enabled: !pageState.busy
                highlighted: true
                flat: true
                text: pageState.busy ? "" : pageState.publishLabel
                onClicked: pageState.publish()
                QelSpinner {
                    anchors.centerIn: parent
                    visible: pageState.busy
                    size: 18
                }
            }
        }
    }

    footer: Item {
        visible: pageState.canPublish && pageState.publishInBar
        implicitHeight: visible ? 64 : 0
        QelSubmitButton {
            objectName: "community-publish"
            anchors.fill: parent
            anchors.margins: 10
            label: pageState.publishLabel
            busy: pageState.busy
            onPressed: pageState.publish()
        }
    }

    LoadingState {
        visible: pageState.view === CommunityComposeState.Loading
        anchors.fill: parent
    }
    CommunityFailure {
        visible: pageState.view === CommunityComposeState.Failed
        anchors.fill: parent
        failureText: pageState.failureText
        onRetry: pageState.initialize()
    }
    Text {
        visible: pageState.view === CommunityComposeState.Closed
        anchors.centerIn: parent
        text: L10n.pick("当前城市暂不可发布，请返回刷新。", "Posting is unavailable in your city.")
        color: VD.Design.tones.inkSecondary
    }
    Column {
        objectName: "communityComposeVerify"
        visible: pageState.view === CommunityComposeState.Verify
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.pick("实名认证后发布", "Verify your identity to post")
            font.pixelSize: QelTheme.text.titleLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.tokens.ink
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.pick("实名认证审核通过后才能发布信息。已有认证会直接复用，你仍可浏览城市圈。",
                            "Posting requires approved identity verification. Your existing verification is reused; you can still browse the community.")
            color: VD.Design.tones.inkSecondary
        }
        Button {
            objectName: "communityComposeVerifyButton"
            anchors.horizontalCenter: parent.horizontalCenter
            highlighted: true
            text: L10n.pick("去实名认证", "Verify identity")
            onClicked: pageState.verify()
        }
        Button {
            objectName: "communityComposeVerifyRefresh"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: true
            text: L10n.pick("已认证，刷新状态", "Refresh verification status")
            onClicked: pageState.initialize()
        }
    }

    ScrollColumn {
        id: form
        objectName: "communityComposeForm"
        visible: pageState.view === CommunityComposeState.Form
        anchors.fill: parent
        onMovementStarted: form.forceActiveFocus()

        QelSegmented {
            objectName: "community-compose-kind"
            visible: pageState.showKindSwitch
            enabled: !page.locked
            segments: [{ label: L10n.pick("普通信息", "Post"), value: false },
                       { label: L10n.pick("悬赏帖子", "Reward"), value: true }]
            value: pageState.rewardMode
            onChanged: v => pageState.rewardMode = v
        }
        Item {
            visible: pageState.showRewardBadge
            implicitHeight: 28
            Rectangle {
                width: badgeText.implicitWidth + 20
                height: 26
                radius: 13
                color: QelTheme.scheme.primaryContainer
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: L10n.pick("悬赏帖子", "Reward")
                    color: QelTheme.scheme.primary
                    font.weight: Font.DemiBold
                }
            }
        }

        QelCard {
            implicitHeight: cardBody.implicitHeight + 24
            Column {
                id: cardBody
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                QelTextInput {
                    objectName: "community-title"
                    visible: pageState.showTitleField
                    enabled: !page.locked
                    width: parent.width
                    hint: pageState.titleHint
                    maxLength: pageState.titleMax
                    hideCounter: true
                    errorText: pageState.titleError
                    text: pageState.titleText
                    onEdited: t => pageState.titleText = t
                }
                QelTextInput {
                    objectName: "community-body"
                    enabled: !page.locked
                    width: parent.width
                    hint: pageState.bodyHint
                    minLines: 5
                    maxLines: 12
                    maxLength: pageState.bodyMax
                    hideCounter: true
                    errorText: pageState.bodyError
                    text: pageState.bodyText
                    onEdited: t => pageState.bodyText = t
                }
                Text {
                    objectName: "community-compose-counter"
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: pageState.counterText
                    font.pixelSize: 12
                    color: pageState.counterAlert ? QelTheme.scheme.error : VD.Design.tones.inkSecondary
                }
                CommunityComposePhotos {
                    width: parent.width
                    compose: pageState
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: L10n.pick("最多 6 张静态图片，自动优化大小", "Up to 6 still photos, optimized automatically")
                    font.pixelSize: 12
                    color: VD.Design.tones.inkSecondary
                }
            }
        }

        Row {
            objectName: "community-compose-error"
            visible: pageState.errorText.length > 0
            spacing: 6
            Text { text: "⚠"; color: QelTheme.scheme.error }
            Text {
                width: form.width - 60
                wrapMode: Text.Wrap
                text: pageState.errorText
                textFormat: Text.PlainText
                color: QelTheme.scheme.error
            }
        }
        Text {
            objectName: "community-compose-unconfirmed"
            visible: pageState.showUnconfirmed
            wrapMode: Text.Wrap
            text: L10n.pick("提交结果尚未确认，请重试本次提交。", "Submission unconfirmed. Retry this same post.")
            color: VD.Design.tones.warning
        }

        SectionLabel { text: L10n.pick("发布设置", "Publication settings") }
        Section {
            QelListRow {
                objectName: "community-compose-category"
                width: parent ? parent.width : 0
                enabled: !page.locked
                tappable: true
                title: pageState.categoryGlyph + "  " + L10n.pick("分类", "Category")
                trailing: Text {
                    text: pageState.categoryValue + "  ›"
                    textFormat: Text.PlainText
                    color: VD.Design.tones.inkSecondary
                }
                onTapped: page.openCategorySheet()
            }
            QelSelectRow {
                objectName: "community-compose-expiry"
                visible: pageState.showExpiry
                enabled: !page.locked
                width: parent ? parent.width : 0
                title: L10n.pick("有效期", "How long it stays")
                value: pageState.expireDays
                options: pageState.expiryOptions
                cancelLabel: L10n.pick("取消", "Cancel")
                onChanged: v => pageState.expireDays = v
            }
            QelSelectRow {
                objectName: "community-compose-area"
                enabled: !page.locked
                width: parent ? parent.width : 0
                title: L10n.pick("发布区域", "Area")
                value: pageState.districtCode
                valueText: pageState.areaText
                options: pageState.areaOptions
                cancelLabel: L10n.pick("取消", "Cancel")
                onChanged: v => pageState.districtCode = v
            }
            QelSelectRow {
                objectName: "community-compose-visibility"
                enabled: !page.locked
                width: parent ? parent.width : 0
                title: L10n.pick("可见范围", "Visibility")
                value: pageState.visibility
                valueText: pageState.visibilityText
                options: pageState.visibilityOptions
                cancelLabel: L10n.pick("取消", "Cancel")
                onChanged: v => pageState.visibility = v
            }
            QelListRow {
                objectName: "community-compose-friends"
                visible: pageState.showFriends
                enabled: !page.locked
                width: parent ? parent.width : 0
                tappable: true
                title: pageState.friendsText
                trailing: Text { text: "›"; color: VD.Design.tones.inkSecondary }
                onTapped: pageState.friends()
            }
        }
        Text {
            visible: pageState.showExpiryNote
            wrapMode: Text.Wrap
            text: L10n.pick("到期后会从公开列表收起，可以再确认还在。",
                            "When it expires it leaves the public feed and can be confirmed again.")
            font.pixelSize: 12
            color: VD.Design.tones.inkSecondary
        }

        SectionLabel { text: L10n.pick("更多", "More") }
        Section {
            SwitchRow {
                objectName: "community-compose-title-switch"
                visible: !pageState.rewardMode
                enabled: !page.locked
                width: parent ? parent.width : 0
                title: L10n.pick("添加标题（可选）", "Add a title (optional)")
                checked: pageState.showTitle
                onFlipped: on => pageState.showTitle = on
            }
            QelListRow {
                objectName: "community-compose-location"
                enabled: !page.locked
                width: parent ? parent.width : 0
                tappable: !pageState.located
                title: pageState.located ? L10n.pick("已附带大致位置", "Approximate location attached")
                                         : L10n.pick("附带大致位置", "Attach approximate location")
                subtitle: L10n.pick("用于距离排序，仅展示大致位置", "Used for nearby sorting; approximate only")
                trailing: Button {
                    visible: pageState.located
                    enabled: !page.locked
                    flat: true
                    text: L10n.pick("移除", "Remove")
                    onClicked: pageState.clearLocation()
                }
                onTapped: pageState.locate()
            }
            SwitchRow {
                objectName: "community-compose-review"
                visible: pageState.showReviewSwitch
                enabled: !page.locked
                width: parent ? parent.width : 0
                title: L10n.pick("主动申请审核", "Request review")
                checked: pageState.voluntaryReview
                onFlipped: on => pageState.voluntaryReview = on
            }
        }
        Text {
            visible: pageState.reviewRequired
            wrapMode: Text.Wrap
            text: L10n.pick("此城市或分类要求审核，通过后才会向所选范围展示。",
                            "This city or category requires review before publication.")
            font.pixelSize: 12
            color: VD.Design.tones.inkSecondary
        }
        Item { implicitHeight: 32 }
    }
}
