pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// My tasks of one role: ongoing or ended, each a fresh list.
Item {
    id: root
    property string role: "publisher"
    property string scope: "active"

    QelPillBar {
        id: pills
        objectName: "taskScope-" + root.role
        x: 12
        y: 12
        width: root.width - 24
        items: [{ label: L10n.pick("进行中", "Ongoing"), value: "active" },
                { label: L10n.pick("已结束", "Ended"), value: "done" }]
        keys: ["scope-" + root.role + "-active", "scope-" + root.role + "-done"]
        selected: [root.scope]
        onToggle: value => root.scope = value
    }
    TaskList {
        anchors.top: pills.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        role: root.role
        scope: root.scope
    }
}
