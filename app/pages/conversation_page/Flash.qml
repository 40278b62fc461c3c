pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The jump highlight of a row: held for 840 ms, then fading out over 1560 ms. It starts when
// `lit` turns on and is not restarted while it stays on. (Not named after the model's role:
// a delegate declaring that role as a required property would hide this one.)
Item {
    id: root
    property bool lit: false
    property real progress: 1
    property bool started: false
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function run() {
        started = true
        anim.restart()
    }
    onLitChanged: if (lit) run()
    Component.onCompleted: if (lit) run()

    NumberAnimation {
        id: anim
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 2400
    }
    Rectangle {
        objectName: "flashFill"
        anchors.fill: parent
        color: QelTheme.scheme.primary
        opacity: root.started ? 0.16 * Math.max(0, Math.min(1, root.progress < 0.35 ? 1 : 1 - (root.progress - 0.35) / 0.65)) : 0
    }
    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }
}
