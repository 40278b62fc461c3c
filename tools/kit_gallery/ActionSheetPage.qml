import QtQuick
import Velmora.Kit

GalleryBackdrop {
    function open() {
        QelOverlays.showQelActionSheet([{ label: "置顶聊天 Pin to top", value: "pin" },
                                        { label: "标为未读 Mark as unread", value: "unread", selected: true },
                                        { label: "免打扰 Mute notifications", value: "mute" },
                                        { label: "删除 Delete", value: "delete", destructive: true }],
                                       "取消 Cancel", "这条聊天 This conversation")
    }
    Component.onCompleted: open()
}
