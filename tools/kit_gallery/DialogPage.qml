import QtQuick
import Velmora.Kit

GalleryBackdrop {
    function open() {
        QelOverlays.showQelDialog([{ label: "取消 Cancel", value: 0, tone: "normal" },
                                   { label: "稍后 Later", value: 1, tone: "primary", enabled: false },
                                   { label: "删除 Delete", value: 2, tone: "danger" }],
                                  "删除聊天记录？Delete chat history?",
                                  "删除后将无法恢复。This cannot be undone, and the messages are removed from this device only.")
    }
    Component.onCompleted: open()
}
