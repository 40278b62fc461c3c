pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design as VD
import Velmora.Ui
import Velmora.Router
import Velmora.Pages.Community

// One community post: the post, its reader's and its author's actions, and its replies with
// the composer below. Pushed by its route, or embedded in a pane (closable: the back button
// asks the host to close it).
Page {
    id: page
    objectName: "communityDetailPage"
    property alias postId: pageState.postId
    property alias closable: pageState.closable
    // Set when the router built the page (its route); a page pushed by name has none.
    property Router router
    signal closed()

    CommunityDetailState {
        id: pageState
        onCloseRequested: {
            if (page.closable)
                page.closed()
            else if (page.router)
                page.router.pop()
            else
                Views.popPage()
        }
        onReplyFocusRequested: on => {
            if (on)
                replyField.forceActiveFocus()
            else
                list.forceActiveFocus()
        }
        onTipSheetRequested: result => {
            const sheet = QelOverlays.showQelSheet(Qt.createComponent("CommunityTipSheet.qml"),
                                                   { maxWidth: 480, state: pageState })
            sheet.done.connect(v => result.finish(v))
        }
        onPinSheetRequested: result => {
            const sheet = QelOverlays.showQelSheet(Qt.createComponent("CommunityPinSheet.qml"),
                                                   { maxWidth: 480, state: pageState })
            sheet.done.connect(v => result.finish(v))
        }
    }

    function toneColor(tone) {
        switch (tone) {
        case 1: return VD.Design.tones.success
        case 2: return VD.Design.tones.warning
        case 3: return QelTheme.scheme.error
        default: return VD.Design.tones.inkSecondary
        }
    }

    readonly property detailPost post: pageState.post
    readonly property detailInfo info: pageState.information

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("信息详情", "Post details")
        canGoBack: true
        onBack: pageState.close()
        actions: Row {
            ToolButton {
                objectName: "communityDetailShare"
                visible: pageState.showShare
                enabled: !pageState.loading && !pageState.busy
                text: "⤴"
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("分享", "Share")
                Accessible.name: ToolTip.text
                onClicked: pageState.share()
            }
            QelMenuButton {
                objectName: "communityDetailMenu"
                visible: pageState.showMenu
                enabled: !pageState.loading && !pageState.busy
                tooltip: L10n.pick("更多", "More")
                glyph: "⋯"
                items: [
                    QelMenuEntry { label: L10n.pick("举报", "Report"); value: "report" }
                ]
                onSelected: value => pageState.report()
            }
        }
    }

    LoadingState {
        visible: pageState.view === CommunityDetailState.Loading
        anchors.fill: parent
    }
    CommunityFailure {
        visible: pageState.view === CommunityDetailState.Failed
        anchors.fill: parent
        failureText: pageState.failureText
        onRetry: pageState.load()
    }

    QelRefresh {
        id: refresh
        visible: pageState.view === CommunityDetailState.Shown
        anchors.fill: parent
        anchors.bottomMargin: composer.visible ? composer.height : 0
        onRefreshRequested: { pageState.pullRefresh(); refresh.refreshing = false }
        Flickable {
            id: list
            objectName: "communityDetailList"
            contentWidth: width
            contentHeight: content.implicitHeight + 24 + (retryBar.visible ? retryBar.height : 0)
            boundsBehavior: Flickable.DragOverBounds
            PageWidth {
                width: list.width
                Column {
                    id: content
                    y: 8
                    width: parent.width
                    spacing: 12

                    QelProgress {
                        visible: pageState.busy
                        width: parent.width
                    }

                    // The post.
                    QelCard {
                        objectName: "communityDetailPost"
                        width: parent.width
                        padding: 16
                        Column {
                            width: parent.width
                            spacing: 10
                            CommunityTitleLine {
                                width: parent.width
                                visible: page.post.showsTitle
                                title: page.post.title
                                pinned: page.post.pinned
                                selectable: true
                                fontSize: 18
                            }
                            Item {
                                width: parent.width
                                height: tags.implicitHeight
                                Row {
                                    id: tags
                                    spacing: 6
                                    CommunityTag {
                                        objectName: "communityDetailState"
                                        text: page.post.stateTag
                                        tint: page.post.stateSuccess ? VD.Design.tones.success : VD.Design.tones.inkSecondary
                                    }
                                    CommunityTag { text: page.post.categoryTag }
                                    CommunityTag {
                                        text: page.post.validityTag
                                        tint: VD.Design.tones.inkSecondary
                                    }
                                }
                                Text {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: page.post.timeText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: VD.Design.tones.inkSecondary
                                }
                            }
                            TextEdit {
                                objectName: "communityDetailBody"
                                visible: page.post.body.length > 0
                                width: parent.width
                                text: page.post.body
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                font.pixelSize: 16
                                color: QelTheme.tokens.ink
                            }
                            CommunityPhotos {
                                visible: page.post.images.length > 0
                                width: parent.width
                                postId: page.post.postId
                                revision: page.post.revision
                                images: page.post.images
                                onOpened: index => pageState.openPhotos(index)
                            }
                            Row {
                                visible: page.post.rewardLine.length > 0
                                spacing: 12
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: page.post.rewardLine
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: VD.Design.tones.warning
                                }
                                TonalButton {
                                    objectName: "communityDetailTask"
                                    visible: page.post.showTask
                                    text: L10n.pick("查看悬赏与履约", "View reward and fulfilment")
                                    onClicked: pageState.openTask()
                                }
                            }
                            Text {
                                objectName: "communityDetailTips"
                                visible: page.post.tipLine.length > 0
                                text: page.post.tipLine
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: QelTheme.tokens.ink
                            }
                            // The author.
                            Item {
                                width: parent.width
                                height: 40
                                QelAvatar {
                                    id: authorAvatar
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: page.post.author
                                    seed: page.post.authorSeed
                                    image: page.post.avatar
                                    size: 36
                                    MouseArea {
                                        anchors.fill: parent
                                        enabled: page.post.authorTappable
                                        onClicked: pageState.openAuthor()
                                    }
                                }
                                Column {
                                    x: authorAvatar.width + 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - x - like.width - 8
                                    Row {
                                        spacing: 6
                                        width: parent.width
                                        Text {
                                            width: Math.min(implicitWidth, parent.width - appTag.width - 6)
                                            text: page.post.author
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            font.pixelSize: 14
                                            font.weight: Font.DemiBold
                                            color: QelTheme.tokens.ink
                                            MouseArea {
                                                anchors.fill: parent
                                                enabled: page.post.authorTappable
                                                onClicked: pageState.openAuthor()
                                            }
                                        }
                                        CommunityTag {
                                            id: appTag
                                            visible: page.post.application
                                            text: L10n.pick("应用号", "App")
                                        }
                                    }
                                    Text {
                                        width: parent.width
                                        text: page.post.placeText
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font.pixelSize: 12
                                        color: VD.Design.tones.inkSecondary
                                    }
                                }
                                ToolButton {
                                    id: like
                                    objectName: "communityDetailLike"
                                    visible: page.post.canInteract
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    enabled: !pageState.busy
                                    text: page.post.liked ? "♥" : "♡"
                                    font.pixelSize: 20
                                    palette.buttonText: page.post.liked ? VD.Design.tones.danger : QelTheme.tokens.ink
                                    ToolTip.visible: hovered
                                    ToolTip.text: L10n.pick("赞", "Like")
                                    Accessible.name: ToolTip.text
                                    onClicked: pageState.like()
                                    QelBadge {
                                        visible: page.post.likeBadge.length > 0
                                        anchors.right: parent.right
                                        anchors.top: parent.top
                                        text: page.post.likeBadge
                                    }
                                }
                            }
                            Row {
                                spacing: 10
                                visible: page.post.showContact || page.post.showTip
                                Button {
                                    objectName: "communityDetailContact"
                                    visible: page.post.showContact
                                    enabled: !pageState.busy
                                    highlighted: true
                                    text: page.post.contactText
                                    onClicked: pageState.contact()
                                }
                                TonalButton {
                                    objectName: "communityDetailTip"
                                    visible: page.post.showTip
                                    enabled: !pageState.busy
                                    text: L10n.pick("打赏", "Tip")
                                    onClicked: pageState.tip()
                                }
                            }
                            Repeater {
                                model: [page.post.reviewNote, page.post.cityNote]
                                delegate: Text {
                                    id: note
                                    required property string modelData
                                    visible: note.modelData.length > 0
                                    width: content.width - 32
                                    text: "ⓘ " + note.modelData
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 13
                                    color: VD.Design.tones.inkSecondary
                                }
                            }
                        }
                    }

                    // The author's details.
                    QelCard {
                        objectName: "communityDetailInformation"
                        visible: page.info.shown
                        width: parent.width
                        padding: 16
                        Column {
                            width: parent.width
                            spacing: 10
                            Row {
                                spacing: 8
                                Text {
                                    text: L10n.pick("详细信息", "Details")
                                    textFormat: Text.PlainText
                                    font.pixelSize: 16
                                    font.weight: Font.DemiBold
                                    color: QelTheme.tokens.ink
                                }
                                CommunityTag {
                                    text: page.info.statusText
                                    tint: page.toneColor(page.info.statusTone)
                                }
                            }
                            Repeater {
                                model: page.info.rows
                                delegate: Row {
                                    id: infoRow
                                    required property detailInfoRow modelData
                                    spacing: 8
                                    Text {
                                        text: infoRow.modelData.icon
                                        font.pixelSize: 14
                                        color: VD.Design.tones.inkSecondary
                                    }
                                    Text {
                                        text: infoRow.modelData.label
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        color: VD.Design.tones.inkSecondary
                                    }
                                    Text {
                                        text: infoRow.modelData.value
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        color: QelTheme.tokens.ink
                                    }
                                }
                            }
                            Flow {
                                width: parent.width
                                spacing: 8
                                TonalButton {
                                    objectName: "communityDetailEdit"
                                    visible: page.info.canEdit
                                    text: L10n.pick("编辑", "Edit")
                                    onClicked: pageState.edit()
                                }
                                TonalButton {
                                    objectName: "communityDetailRefresh"
                                    visible: page.info.canRefresh
                                    enabled: !page.info.refreshedToday
                                    text: page.info.refreshText
                                    onClicked: pageState.refreshPost()
                                }
                                TonalButton {
                                    objectName: "communityDetailPin"
                                    visible: page.info.canPin
                                    text: page.info.pinText
                                    onClicked: pageState.pin()
                                }
                                Button {
                                    objectName: "communityDetailWithdraw"
                                    visible: page.info.canWithdraw
                                    flat: true
                                    text: L10n.pick("撤回信息", "Withdraw")
                                    palette.buttonText: QelTheme.scheme.error
                                    onClicked: pageState.withdraw()
                                }
                            }
                        }
                    }

                    // The replies.
                    QelCard {
                        objectName: "communityDetailReplies"
                        visible: page.post.canInteract
                        width: parent.width
                        padding: 16
                        Column {
                            width: parent.width
                            spacing: 4
                            Text {
                                objectName: "communityRepliesHeader"
                                text: pageState.repliesHeader
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: QelTheme.tokens.ink
                            }
                            Text {
                                visible: pageState.showNoReplies
                                topPadding: 12
                                bottomPadding: 12
                                text: "💬 " + L10n.pick("还没有回复，来聊两句吧", "No replies yet. Start the conversation.")
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: VD.Design.tones.inkSecondary
                            }
                            CommunityReplyList {
                                width: parent.width
                                model: pageState.replies
                                locked: pageState.repliesLocked
                                onReply: id => pageState.replyTo(id)
                                onRemove: id => pageState.removeReply(id)
                            }
                            QelSpinner {
                                visible: pageState.showRepliesSpinner
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                            TonalButton {
                                objectName: "communityMoreReplies"
                                visible: pageState.showMoreReplies
                                enabled: !pageState.repliesLoading
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: L10n.pick("查看更多回复", "More replies")
                                onClicked: pageState.loadMoreReplies()
                            }
                            TonalButton {
                                objectName: "communityReloadReplies"
                                visible: pageState.showReloadReplies
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: L10n.pick("重新加载回复", "Reload replies")
                                onClicked: pageState.reloadReplies()
                            }
                        }
                    }
                }
            }
        }
    }

    // Kept content after a failed update.
    Button {
        id: retryBar
        objectName: "communityDetailRetryBar"
        visible: pageState.showRetryBar
        enabled: !pageState.busy
        anchors.bottom: composer.visible ? composer.top : parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 12
        text: L10n.pick("更新失败，已保留当前内容 · 点击重试", "Update failed · Content retained · Retry")
        onClicked: pageState.load()
    }

    // The reply composer.
    Rectangle {
        id: composer
        objectName: "communityReplyComposer"
        visible: pageState.view === CommunityDetailState.Shown && page.post.canInteract
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? composerColumn.implicitHeight + 16 : 0
        color: QelTheme.scheme.surface
        Rectangle {
            width: parent.width
            height: 0.5
            color: QelTheme.scheme.outline
        }
        Column {
            id: composerColumn
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 6
            Row {
                visible: pageState.repliesErrorText.length > 0
                spacing: 8
                width: parent.width
                Text {
                    objectName: "communityReplyError"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (verify.visible ? verify.width + 8 : 0))
                    text: pageState.repliesErrorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: QelTheme.scheme.error
                }
                TonalButton {
                    id: verify
                    objectName: "communityReplyVerify"
                    visible: pageState.showVerify
                    text: L10n.pick("去实名认证", "Verify")
                    onClicked: pageState.verify()
                }
            }
            Row {
                visible: pageState.replyTargetText.length > 0
                width: parent.width
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 32
                    text: pageState.replyTargetText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: VD.Design.tones.inkSecondary
                }
                ToolButton {
                    objectName: "communityReplyTargetClear"
                    enabled: !pageState.busy && !pageState.pendingReply
                    text: "✕"
                    onClicked: pageState.clearReplyTarget()
                }
            }
            Row {
                width: parent.width
                spacing: 6
                QelTextInput {
                    id: replyField
                    objectName: "community-reply-input"
                    width: parent.width - send.width - (shareReply.visible ? shareReply.width : 0) - 12
                    hint: L10n.pick("说点什么…", "Write a reply…")
                    maxLength: 1000
                    maxLines: 3
                    hideCounter: true
                    enabled: !pageState.busy && !pageState.pendingReply
                    text: pageState.replyText
                    onEdited: t => pageState.replyText = t
                }
                ToolButton {
                    id: send
                    objectName: "communityReplySend"
                    anchors.verticalCenter: replyField.verticalCenter
                    enabled: !pageState.busy
                    text: pageState.pendingReply ? "⟳" : "➤"
                    ToolTip.visible: hovered
                    ToolTip.text: pageState.pendingReply ? L10n.pick("重试回复", "Retry reply") : L10n.pick("发送回复", "Send reply")
                    Accessible.name: ToolTip.text
                    onClicked: pageState.sendReply()
                }
                ToolButton {
                    id: shareReply
                    visible: page.post.published
                    anchors.verticalCenter: replyField.verticalCenter
                    enabled: !pageState.busy
                    text: "⤴"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("分享", "Share")
                    Accessible.name: ToolTip.text
                    onClicked: pageState.share()
                }
            }
        }
    }
}
