pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// The applications directory: the followed applications ("/applications", "/applications/
// following"), the search over them (pushed above, fading), and the workbench of the
// applications the user manages with the pending team invitations ("/applications/workbench").
Page {
    id: page
    objectName: page.search ? "applicationsSearchPage" : page.workbench ? "applicationsWorkbench" : "applicationsPage"
    property bool workbench: false
    property bool search: false
    // The search page lies above the followed list: its rows carry names of their own.
    readonly property string rowPrefix: page.search ? "searchApplication" : "application"

    DirectoryState {
        id: pageState
        workbench: page.workbench
        search: page.search
        highlight: QelTheme.scheme.primary
        onCloseRequested: Views.popPage()
    }

    background: QelAmbientBackground {}
    header: Item {
        implicitHeight: 48
        QelAppBar {
            visible: !page.search
            anchors.fill: parent
            title: page.workbench ? L10n.pick("经营工作台", "Workbench") : L10n.pick("应用号", "Applications")
            canGoBack: true
            onBack: pageState.close()
            actions: [
                ToolButton {
                    objectName: "applicationsSearch"
                    visible: !page.workbench
                    width: visible ? 44 : 0
                    height: 44
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("搜索", "Search")
                    Accessible.name: ToolTip.text
                    onClicked: pageState.searchFollowing()
                    QelIcon {
                        anchors.centerIn: parent
                        glyph: QelIcon.Search
                        size: 22
                        color: QelTheme.tokens.ink
                    }
                },
                Button {
                    objectName: "applicationsApply"
                    visible: page.workbench && pageState.canApply
                    width: visible ? implicitWidth : 0
                    flat: true
                    enabled: !pageState.running
                    text: "＋ " + L10n.pick("申请应用号", "Apply for an account")
                    onClicked: pageState.openApply()
                },
                Item { width: 8; height: 1 }
            ]
        }
        QelAppBar {
            id: searchBar
            visible: page.search
            anchors.fill: parent
            automaticallyImplyLeading: false
            titleSpacing: 12
            leading: QelSearchField {
                objectName: "applicationsSearchField"
                width: searchBar.width - cancel.width - 40
                autofocus: page.search
                maxLength: 80
                hint: L10n.pick("搜索已关注的应用号", "Search followed applications")
                onChanged: text => pageState.searchChanged(text)
                onSearch: text => pageState.searchSubmit(text)
            }
            actions: [
                Button {
                    id: cancel
                    objectName: "applicationsSearchCancel"
                    flat: true
                    text: L10n.pick("取消", "Cancel")
                    onClicked: pageState.close()
                },
                Item { width: 4; height: 1 }
            ]
        }
    }

    PageWidth {
        anchors.fill: parent
        Item {
            height: parent.height
            Column {
                id: top
                width: parent.width
                ApplicationStatus {
                    width: parent.width
                    busy: pageState.busy
                    errorText: pageState.errorText
                    retryVisible: pageState.retryVisible
                    onRetry: pageState.retry()
                }
                Button {
                    objectName: "applicationsReload"
                    visible: pageState.showRetryLoad
                    x: 8
                    flat: true
                    text: L10n.pick("重试", "Retry")
                    onClicked: pageState.load(false)
                }
                Item {
                    visible: page.workbench
                    width: parent.width
                    height: visible ? 56 : 0
                    TextField {
                        id: workbenchQuery
                        objectName: "workbenchQuery"
                        x: 16
                        y: 8
                        width: parent.width - 32
                        enabled: !pageState.running
                        maximumLength: 80
                        placeholderText: L10n.pick("搜索名称或编号", "Search name or number")
                        rightPadding: 44
                        onTextEdited: pageState.setQuery(text)
                        onAccepted: pageState.load(false)
                        ToolButton {
                            objectName: "workbenchQuerySearch"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: !pageState.running
                            Accessible.name: L10n.pick("搜索", "Search")
                            onClicked: pageState.load(false)
                            QelIcon {
                                anchors.centerIn: parent
                                glyph: QelIcon.Search
                                size: 20
                                color: QelInk.secondary
                            }
                        }
                    }
                }
                    DeskSection {
                        objectName: "applicationsInvitations"
                        visible: page.workbench && pageState.hasInvitations
                        x: 16
                        width: parent.width - 32
                        height: visible ? implicitHeight : 0
                        title: L10n.pick("待处理邀请", "Pending invitations")
                        icon: "✉"
                        Repeater {
                            model: pageState.invitations
                            Rectangle {
                                id: invitation
                                required property real invitationId
                                required property string name
                                required property string roleLine
                                objectName: "invitation-" + invitationId
                                width: parent ? parent.width : 0
                                implicitHeight: inviteColumn.implicitHeight + 20
                                radius: 10
                                color: Qt.alpha(Design.tones.warning, 0.08)
                                Column {
                                    id: inviteColumn
                                    x: 12
                                    y: 10
                                    width: parent.width - 24
                                    spacing: 4
                                    Text {
                                        width: parent.width
                                        text: invitation.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: QelTheme.text.titleSmall.size
                                        font.weight: Font.DemiBold
                                        color: QelTheme.tokens.ink
                                    }
                                    Text {
                                        width: parent.width
                                        text: invitation.roleLine
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.pixelSize: QelTheme.text.bodySmall.size
                                        color: Design.tones.inkSecondary
                                    }
                                    Row {
                                        anchors.right: parent.right
                                        spacing: 8
                                        Button {
                                            objectName: "invitationDecline-" + invitation.invitationId
                                            flat: true
                                            enabled: !pageState.running
                                            implicitHeight: 40
                                            text: L10n.pick("拒绝", "Decline")
                                            onClicked: pageState.respondInvitation(invitation.invitationId, false)
                                        }
                                        TonalButton {
                                            objectName: "invitationAccept-" + invitation.invitationId
                                            enabled: !pageState.running
                                            implicitHeight: 40
                                            text: L10n.pick("接受", "Accept")
                                            onClicked: pageState.respondInvitation(invitation.invitationId, true)
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        visible: page.workbench && pageState.hasItems
                        x: 16
                        height: visible ? implicitHeight + 12 : 0
                        text: L10n.pick("我的应用号", "My accounts")
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.titleSmall.size
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                    }
                QelProgress {
                    objectName: "applicationsLoading"
                    width: parent.width
                    barHeight: 3
                    opacity: pageState.loading ? 1 : 0
                }
            }

            // A pull ends when the load it started does.
            readonly property bool loadingNow: pageState.loading
            onLoadingNowChanged: if (!loadingNow) refresh.refreshing = false
            QelRefresh {
                id: refresh
                anchors.top: top.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                onRefreshRequested: pageState.load(false)

                ListView {
                    id: list
                    objectName: "applicationsList"
                    clip: true
                    topMargin: 16
                    bottomMargin: 16
                    spacing: 8
                    boundsBehavior: Flickable.DragOverBounds
                    model: pageState.items
                    delegate: QelCard {
                        id: card
                        required property real itemId
                        required property string publicId
                        required property string name
                        required property string styledName
                        required property string avatar
                        required property real seed
                        required property string description
                        required property string roleLabel
                        required property string stateLabel
                        required property bool stateActive
                        objectName: page.rowPrefix + "-" + itemId
                        x: 16
                        width: ListView.view.width - 32
                        implicitHeight: Math.max(avatarView.height, texts.implicitHeight) + 24
                        tappable: pageState.itemsOpen && !pageState.running
                        onTapped: pageState.openItem(card.itemId)

                        Avatar {
                            id: avatarView
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            size: page.workbench ? 48 : 44
                            name: card.name
                            seed: card.seed
                            url: card.avatar
                        }
                        Column {
                            id: texts
                            anchors.left: avatarView.right
                            anchors.leftMargin: 12
                            anchors.right: trailing.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text {
                                objectName: page.rowPrefix + "Name-" + card.itemId
                                width: parent.width
                                // Service names are plain text; with a query the matches are
                                // coloured in an escaped copy of the name.
                                text: card.styledName.length > 0 ? card.styledName : card.name
                                textFormat: card.styledName.length > 0 ? Text.StyledText : Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: QelTheme.text.titleSmall.size
                                font.weight: page.workbench ? Font.DemiBold : Font.Normal
                                color: QelTheme.tokens.ink
                            }
                            Row {
                                visible: page.workbench
                                spacing: 6
                                DeskChip { label: card.roleLabel }
                                DeskChip {
                                    label: card.stateLabel
                                    color: card.stateActive ? Design.tones.success : Design.tones.warning
                                }
                            }
                            Text {
                                visible: !page.workbench && card.description.length > 0
                                width: parent.width
                                text: card.description
                                textFormat: Text.PlainText
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                font.pixelSize: QelTheme.text.bodySmall.size
                                color: Design.tones.inkSecondary
                            }
                        }
                        Item {
                            id: trailing
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            height: 40
                            QelIcon {
                                visible: page.workbench && pageState.itemsOpen
                                anchors.centerIn: parent
                                glyph: QelIcon.ChevronRight
                                size: 20
                                color: QelInk.secondary
                            }
                            ToolButton {
                                id: more
                                objectName: page.rowPrefix + "More-" + card.itemId
                                visible: !page.workbench
                                anchors.fill: parent
                                enabled: !pageState.running
                                text: "⋯"
                                ToolTip.visible: hovered && !menu.visible
                                ToolTip.text: L10n.pick("更多", "More")
                                Accessible.name: ToolTip.text
                                onClicked: menu.popup(more, 0, more.height)
                                Menu {
                                    id: menu
                                    MenuItem {
                                        objectName: page.rowPrefix + "Unfollow-" + card.itemId
                                        text: L10n.pick("取消关注", "Unfollow")
                                        onTriggered: pageState.unfollow(card.itemId)
                                    }
                                }
                            }
                        }
                    }
                    footer: Item {
                        width: list.width
                        height: pageState.showLoadMore ? 56 : 0
                        Button {
                            objectName: "applicationsLoadMore"
                            visible: pageState.showLoadMore
                            anchors.centerIn: parent
                            flat: true
                            enabled: !pageState.loading && !pageState.running
                            text: L10n.pick("加载更多", "Load more")
                            onClicked: pageState.load(true)
                        }
                    }
                }
            }

            Column {
                objectName: "applicationsEmpty"
                visible: pageState.showEmpty
                anchors.centerIn: refresh
                spacing: 12
                width: Math.min(parent.width - 48, 420)
                IconDisc {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "▦"
                    size: 56
                }
                Text {
                    objectName: "applicationsEmptyText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: pageState.emptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.inkSecondary
                }
            }
        }
    }
}
