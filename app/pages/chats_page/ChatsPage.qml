import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Router
import Velmora.Pages.Chats

// The chats branch: in a wide window the list beside the open conversation (or the
// placeholder); in a narrow one the list or the conversation alone. A focus scope: the page
// stack focuses the page it shows, and the composer's focus inside must outlive that.
FocusScope {
    id: page
    objectName: "chatsPage"
    property Router router
    // -1: no room (the path named none, or not a number).
    property real room: -1
    property bool notices: false
    property url noticesPage
    property url conversationPage
    readonly property bool wide: Views.isWideLayout(width)

    Component {
        id: listComponent
        ChatList {
            router: page.router
            selectedRoom: page.wide ? page.room : -1
            noticesOpen: page.wide && page.notices
            wide: page.wide
        }
    }
    // The conversation page, as the route names it. Keyed by the room: another room builds a
    // fresh page (its draft, window and focus are of its own room), while the list beside it
    // stays. The room is set before the page completes, since it starts from it.
    Component {
        id: conversationComponent
        Item {
            id: holder
            Repeater {
                model: [page.room]
                Loader {
                    id: conversationLoader
                    required property real modelData
                    objectName: "chatsConversation"
                    width: holder.width
                    height: holder.height
                    Component.onCompleted: setSource(page.conversationPage,
                                                     { router: page.router, roomId: modelData, embedded: page.wide })
                    Binding {
                        target: conversationLoader.item
                        when: conversationLoader.item !== null
                        property: "embedded"
                        value: page.wide
                    }
                }
            }
        }
    }
    Component {
        id: placeholderComponent
        Rectangle {
            objectName: "chatsPlaceholder"
            color: QelTheme.comp.pageBackground
            EmptyState {
                anchors.fill: parent
                icon: "✉"
                title: L10n.pick("选择一个聊天开始", "Pick a chat to start")
                message: L10n.pick("聊天记录从本机读取，数据处理规则见隐私政策",
                                   "History is read from your device. See the privacy policy for data processing.")
            }
        }
    }
    // The notices page, as the route names it; embedded in the detail pane of the wide layout.
    Component {
        id: noticesComponent
        Loader {
            id: noticesLoader
            objectName: "chatsNotices"
            source: page.noticesPage
            Binding {
                target: noticesLoader.item
                when: noticesLoader.item !== null
                property: "embedded"
                value: page.wide
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: page.wide
        sourceComponent: ListDetailSplit {
            list: listComponent
            detail: page.notices ? noticesComponent : page.room >= 0 ? conversationComponent : placeholderComponent
        }
    }
    Loader {
        anchors.fill: parent
        active: !page.wide
        sourceComponent: page.notices ? noticesComponent : page.room >= 0 ? conversationComponent : listComponent
    }
}
