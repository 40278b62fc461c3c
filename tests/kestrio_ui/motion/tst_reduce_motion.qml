import QtQuick
import QtQuick.Controls
import QtTest
import Velmora.Kit
import Velmora.KitTest

Item {
    id: top
    width: 600
    height: 600

    QelOverlayHost { id: host }

    Component {
        id: pressableComponent
        QelPressable {
            tappable: true
            pressedScale: 0.94
            pressedOpacity: 0.72
            Rectangle { width: 120; height: 60; color: "teal" }
        }
    }
    Component {
        id: sheetBody
        Rectangle { implicitWidth: 300; implicitHeight: 160; color: "transparent" }
    }

    TestCase {
        name: "ReduceMotion"
        when: windowShown

        function cleanup() {
            QelOverlays.dismissToast(QelOverlays.toastSerial)
            QelTheme.reduceMotion = false
        }

        function openPopup(name) {
            let popup = null
            tryVerify(() => { popup = findChild(host, name); return popup !== null && popup.visible }, 2000)
            return popup
        }

        function closeAndWait(popup, result) {
            let answered = false
            result.done.connect(() => answered = true)
            popup.close()
            tryVerify(() => answered, 2000)
        }

        function test_durations_data() {
            return [95, 160, 180, 220, 240].map(ms => ({ tag: ms + " ms", ms: ms }))
        }
        function test_durations(data) {
            compare(QelTheme.motion.duration(data.ms), data.ms)
            QelTheme.reduceMotion = true
            compare(QelTheme.motion.duration(data.ms), 0)
        }

        // Every view file of the kit and its style, so a new animation that skips the
        // duration rule is caught without this test knowing about it. The setting changes after
        // the view exists, as it does when the user turns it on in a running app.
        function test_noKitViewAnimatesWithReduceMotion_data() {
            return KitProbe.kitViewUrls()
                .filter(u => !u.endsWith("/QelOverlayHost.qml")) // attaches itself; opened below
                .map(u => ({ tag: u.substring(u.lastIndexOf("/", u.lastIndexOf("/") - 1) + 1), url: u }))
        }
        function test_noKitViewAnimatesWithReduceMotion(data) {
            const component = Qt.createComponent(data.url)
            compare(component.status, Component.Ready, component.errorString())
            const view = createTemporaryObject(component, top)
            verify(view)
            if (view.width !== undefined) { // values such as the label sets have no size
                view.width = 200
                view.height = 100
            }
            QelTheme.reduceMotion = true
            compare(KitProbe.movingAnimations(view), [])
        }

        function test_probeSeesMotionWhenAllowed() {
            const p = createTemporaryObject(pressableComponent, top)
            verify(KitProbe.movingAnimations(p).length > 0)
            QelTheme.reduceMotion = true
            compare(KitProbe.movingAnimations(p), [])
        }

        function test_pressedPressableDimsAtOnceWithoutScaling() {
            QelTheme.reduceMotion = true
            const p = createTemporaryObject(pressableComponent, top)
            const face = p.children[0]
            mousePress(p, 60, 30)
            verify(p.pressed)
            wait(0)
            compare(face.scale, 1)
            compare(face.opacity, 0.72)
            mouseRelease(p, 60, 30)
            wait(0)
            compare(face.opacity, 1)
        }

        function test_pressedPressableScalesWithMotion() {
            const p = createTemporaryObject(pressableComponent, top)
            const face = p.children[0]
            mousePress(p, 60, 30)
            tryCompare(face, "scale", 0.94, 1000)
            // Both run together, but frames come unevenly on a busy machine.
            tryCompare(face, "opacity", 0.72, 1000)
            mouseRelease(p, 60, 30)
            tryCompare(face, "scale", 1, 1000)
        }

        function test_toastAppearsAtFullSizeAtOnce() {
            QelTheme.reduceMotion = true
            QelOverlays.showToast("已保存 Saved")
            const glass = findChild(host, "toast")
            wait(0)
            compare(glass.opacity, 1)
            compare(glass.scale, 1)
        }

        function test_toastGrowsInWithMotion() {
            QelOverlays.showToast("已保存 Saved")
            const glass = findChild(host, "toast")
            verify(glass.scale < 1)
            tryCompare(glass, "scale", 1, 1000)
        }

        function test_dialogOpensAndClosesWithoutTransition() {
            QelTheme.reduceMotion = true
            const result = QelOverlays.showQelDialog([{ label: "OK", value: 1, tone: "primary" }], "标题 Title", "")
            const popup = openPopup("qelDialogPopup")
            compare(popup.opacity, 1)
            compare(popup.scale, 1)
            compare(KitProbe.movingAnimations(host), [])
            closeAndWait(popup, result)
        }

        function test_dialogTransitionRunsWithMotion() {
            const result = QelOverlays.showQelDialog([{ label: "OK", value: 1 }], "", "Hello")
            const popup = openPopup("qelDialogPopup")
            verify(popup.opacity < 1 || popup.scale < 1)
            tryCompare(popup, "opacity", 1, 2000)
            closeAndWait(popup, result)
        }

        function test_sheetsOpenWithoutSliding_data() {
            return [
                { tag: "action sheet", name: "qelActionSheet",
                  open: () => QelOverlays.showQelActionSheet([{ label: "A", value: 1 }], "Cancel", "") },
                { tag: "sheet", name: "qelSheet", open: () => QelOverlays.showQelSheet(sheetBody, {}) },
            ]
        }
        function test_sheetsOpenWithoutSliding(data) {
            QelTheme.reduceMotion = true
            const result = data.open()
            const sheet = openPopup(data.name)
            tryCompare(sheet, "position", 1, 100)
            compare(KitProbe.movingAnimations(host), [])
            closeAndWait(sheet, result)
        }
    }
}
