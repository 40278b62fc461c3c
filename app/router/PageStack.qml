import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Router

// One of the router's page stacks on screen. Pages come and go as the stack's rows do: a
// page that stays keeps its state; new pages slide in with the standard transition unless
// their route has none or motion is reduced.
StackView {
    id: view
    required property PageStackModel stack
    // Keys and transitions of the pages shown, bottom first.
    property var keys: []
    property var animated: []
    property var leaving: []
    readonly property int duration: QelTheme.motion.duration(260)

    function sync() {
        const n = stack.count
        let kept = 0
        while (kept < keys.length && kept < n && keys[kept] === stack.keyAt(kept))
            ++kept
        const removed = []
        for (let i = kept; i < depth; ++i)
            removed.push(get(i, StackView.ForceLoad))
        const added = []
        const nextKeys = keys.slice(0, kept)
        const nextAnimated = animated.slice(0, kept)
        for (let i = kept; i < n; ++i) {
            added.push(stack.createPage(i, view) || broken.createObject(view))
            nextKeys.push(stack.keyAt(i))
            nextAnimated.push(stack.animatedAt(i))
        }
        const moving = added.length > 0 ? nextAnimated[n - 1] : animated[keys.length - 1]
        const operation = moving && duration > 0 && depth > 0 ? StackView.Transition : StackView.Immediate
        if (added.length === 0) {
            if (removed.length > 0) {
                if (kept === 0)
                    clear(operation)
                else
                    pop(get(kept - 1), operation)
            }
        } else if (removed.length === 0) {
            push(added, operation)
        } else {
            replace(kept === 0 ? null : get(kept), added, operation)
        }
        keys = nextKeys
        animated = nextAnimated
        leaving = leaving.concat(removed)
        if (!busy)
            release()
    }

    function release() {
        for (const page of leaving)
            stack.releasePage(page)
        leaving = []
    }

    onBusyChanged: if (!busy) release()
    Component.onCompleted: sync()
    Connections {
        target: view.stack
        function onPageChanged(row) {
            if (row < view.depth)
                view.stack.updatePage(row, view.get(row, StackView.DontLoad))
        }
        function onSynced() { view.sync() }
    }

    Component {
        id: broken
        Item {}
    }

    pushEnter: Transition {
        NumberAnimation { property: "x"; from: view.width * 0.3; to: 0; duration: view.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: view.duration; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        NumberAnimation { property: "x"; from: 0; to: -view.width * 0.1; duration: view.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: view.duration; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        NumberAnimation { property: "x"; from: -view.width * 0.1; to: 0; duration: view.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: view.duration; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        NumberAnimation { property: "x"; from: 0; to: view.width * 0.3; duration: view.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: view.duration; easing.type: Easing.OutCubic }
    }
    replaceEnter: Transition {
        NumberAnimation { property: "x"; from: view.width * 0.3; to: 0; duration: view.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: view.duration; easing.type: Easing.OutCubic }
    }
    replaceExit: Transition {
        NumberAnimation { property: "x"; from: 0; to: -view.width * 0.1; duration: view.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: view.duration; easing.type: Easing.OutCubic }
    }
}
