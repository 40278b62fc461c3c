import QtQuick
import Velmora.Ui

Item {
    width: parent ? parent.width : 900
    height: 640
    UiHost {}
    // After the host has attached.
    Component.onCompleted: Qt.callLater(() => Views.pickPeople("发起群聊 New group chat",
        [{ id: 11, name: "Alice" }, { id: 12, name: "张三" }, { id: 13, name: "李四" }, { id: 14, name: "Zoe" },
         { id: 15, name: "王小明" }, { id: 16, name: "ali" }],
        { note: "选择至少两位好友 Pick at least two friends", minimum: 2, nameHint: "群聊名称（选填） Group name (optional)" }))
}
