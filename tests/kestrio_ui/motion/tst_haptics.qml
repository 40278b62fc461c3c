import QtQuick
import QtTest
import Velmora.Kit
import Velmora.KitTest

Item {
    id: top
    width: 600
    height: 600

    // The overlays' haptics follow the scope their host sits in.
    QelHapticsScope {
        id: hostScope
        anchors.fill: parent
        QelOverlayHost { id: host }
    }

    // Scopes nested as the table asks: outer, inner, and an item inside both.
    Component {
        id: scopes
        QelHapticsScope {
            property alias inner: innerScope
            property alias leaf: leafItem
            width: 10; height: 10
            QelHapticsScope {
                id: innerScope
                Item { id: leafItem }
            }
        }
    }
    Item { id: bare }

    Component {
        id: pressableComponent
        QelPressable {
            property var log: []
            width: 120; height: 60
            tappable: true
            onTapped: log.push("tap")
            Rectangle { anchors.fill: parent; color: "teal" }
        }
    }
    Component {
        id: feedbackComponent
        QelPressable {
            id: fb
            property var log: []
            width: 120; height: 60
            feedbackOnly: true
            haptic: true
            MouseArea { anchors.fill: parent; onClicked: fb.log.push("child tap") }
        }
    }
    Component {
        id: offScopePressable
        QelHapticsScope {
            property alias pressable: p
            width: 120; height: 60
            hapticsEnabled: false
            QelPressable {
                id: p
                property var log: []
                anchors.fill: parent
                tappable: true
                haptic: true
                onTapped: log.push("tap")
            }
        }
    }

    // A pressable over a mouse area, to see whether the pressable takes the press.
    Component {
        id: layeredComponent
        Item {
            property alias pressable: p
            property alias below: under
            width: 120; height: 60
            MouseArea { id: under; property int clicks: 0; anchors.fill: parent; onClicked: clicks++ }
            QelPressable {
                id: p
                anchors.fill: parent
                Rectangle { anchors.fill: parent; color: "teal" }
            }
        }
    }
    Component {
        id: cardComponent
        QelCard { width: 200; height: 80 }
    }

    Connections {
        target: KitProbe
        function onHapticPlayed(kind) { sequence.push(kind) }
    }
    property var sequence: []

    TestCase {
        name: "Haptics"
        when: windowShown

        function init() {
            QelTheme.reduceMotion = true
            QelTheme.hapticsEnabled = true
            KitProbe.clearHaptics()
            top.sequence = []
        }
        function cleanup() {
            QelTheme.reduceMotion = false
            QelTheme.hapticsEnabled = true
        }

        function test_scopeDecides_data() {
            return [
                { tag: "no scope", outer: null, inner: null, app: true, plays: true },
                { tag: "scope off", outer: false, inner: null, app: true, plays: false },
                { tag: "scope on", outer: true, inner: null, app: true, plays: true },
                { tag: "nearest on inside off", outer: false, inner: true, app: true, plays: true },
                { tag: "nearest off inside on", outer: true, inner: false, app: true, plays: false },
                { tag: "user setting off", outer: null, inner: null, app: false, plays: false },
            ]
        }
        function test_scopeDecides(data) {
            QelTheme.hapticsEnabled = data.app
            let item = bare
            if (data.outer !== null) {
                const s = createTemporaryObject(scopes, top)
                s.hapticsEnabled = data.outer
                if (data.inner !== null)
                    s.inner.hapticsEnabled = data.inner
                else
                    s.inner.hapticsEnabled = data.outer // an inner scope that agrees changes nothing
                item = s.leaf
            }
            compare(QelTheme.hapticSelection(item), data.plays)
            compare(QelTheme.hapticImpact(item), data.plays)
            compare(KitProbe.haptics, data.plays ? ["selection", "impact"] : [])
        }

        function test_scopeNotifiesOnlyOnChange() {
            const s = createTemporaryObject(scopes, top)
            const spy = createTemporaryObject(spyComponent, top, { target: s, signalName: "hapticsEnabledChanged" })
            s.hapticsEnabled = true
            compare(spy.count, 0)
            s.hapticsEnabled = false
            s.hapticsEnabled = false
            compare(spy.count, 1)
        }
        Component { id: spyComponent; SignalSpy {} }

        function test_pressableTap_data() {
            return [
                { tag: "haptic on", haptic: true, expected: ["selection", "tap"] },
                { tag: "haptic off", haptic: false, expected: ["tap"] },
            ]
        }
        function test_pressableTap(data) {
            const p = createTemporaryObject(pressableComponent, top, { haptic: data.haptic })
            p.tapped.connect(() => top.sequence.push("tap"))
            mouseClick(p, 60, 30)
            compare(top.sequence, data.expected)
        }

        function test_pressableCancelledTapPlaysNothing() {
            const p = createTemporaryObject(pressableComponent, top, { haptic: true })
            mousePress(p, 60, 30)
            mouseMove(p, 400, 300)
            mouseRelease(p, 400, 300)
            compare(p.log, [])
            compare(KitProbe.haptics, [])
            compare(p.children[0].opacity, 1)
            compare(p.children[0].scale, 1)
        }

        function test_feedbackOnlyLeavesTapAndHapticToChild() {
            const p = createTemporaryObject(feedbackComponent, top)
            mousePress(p, 60, 30)
            tryCompare(p, "pressed", true, 500)
            mouseRelease(p, 60, 30)
            compare(p.log, ["child tap"])
            compare(KitProbe.haptics, [])
        }

        function test_pressableUnderDisabledScopeTapsSilently() {
            const s = createTemporaryObject(offScopePressable, top)
            mouseClick(s.pressable, 60, 30)
            compare(s.pressable.log, ["tap"])
            compare(KitProbe.haptics, [])
        }

        function test_pressableTakesPressOnlyWhenInteractive_data() {
            return [
                { tag: "plain", tappable: false, feedbackOnly: false, below: 1, dims: false },
                { tag: "tappable", tappable: true, feedbackOnly: false, below: 0, dims: true },
            ]
        }
        function test_pressableTakesPressOnlyWhenInteractive(data) {
            const l = createTemporaryObject(layeredComponent, top)
            l.pressable.tappable = data.tappable
            l.pressable.feedbackOnly = data.feedbackOnly
            mousePress(l, 60, 30)
            wait(0)
            compare(l.pressable.children[0].opacity < 1, data.dims)
            mouseRelease(l, 60, 30)
            compare(l.below.clicks, data.below)
        }

        function test_cardFeedbackOnlyWhenTappable_data() {
            return [{ tag: "plain", tappable: false }, { tag: "tappable", tappable: true }]
        }
        function test_cardFeedbackOnlyWhenTappable(data) {
            const card = createTemporaryObject(cardComponent, top, { tappable: data.tappable })
            let taps = 0
            card.tapped.connect(() => taps++)
            const face = card.children[0].children[0]
            mousePress(card, 100, 40)
            wait(0)
            compare(face.opacity, data.tappable ? 0.88 : 1)
            mouseRelease(card, 100, 40)
            compare(taps, data.tappable ? 1 : 0)
            compare(KitProbe.haptics, []) // cards never play a haptic
        }

        function openDialog(actions) {
            const result = QelOverlays.showQelDialog(actions, "T", "M")
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened }, 2000)
            return { result: result, popup: popup }
        }

        function test_dialogActionPlaysSelectionBeforeAnswering_data() {
            return [{ tag: "haptics on", app: true, haptics: ["selection"] },
                    { tag: "haptics off", app: false, haptics: [] }]
        }
        function test_dialogActionPlaysSelectionBeforeAnswering(data) {
            QelTheme.hapticsEnabled = data.app
            const d = openDialog([{ label: "Later", value: 1, enabled: false }, { label: "OK", value: 2, tone: "primary" }])
            let answer = null
            d.result.done.connect(v => { top.sequence.push("answer"); answer = v })
            const ok = findChild(d.popup.contentItem, "dialogAction1")
            tryVerify(() => ok.width > 0)
            mouseClick(ok, ok.width / 2, ok.height / 2)
            tryVerify(() => answer === 2, 2000)
            compare(top.sequence, data.haptics.concat(["answer"]))
        }

        function test_disabledDialogActionDoesNothing() {
            const d = openDialog([{ label: "Later", value: 1, enabled: false }, { label: "OK", value: 2 }])
            let answered = false
            d.result.done.connect(() => answered = true)
            const later = findChild(d.popup.contentItem, "dialogAction0")
            tryVerify(() => later.width > 0)
            mouseClick(later, later.width / 2, later.height / 2)
            wait(50)
            verify(!answered)
            verify(d.popup.opened)
            compare(KitProbe.haptics, [])
            d.popup.close()
            tryVerify(() => answered, 2000)
        }

        function test_actionSheetRowsPlaySelection_data() {
            return [{ tag: "action", row: "sheetAction1", value: "b" },
                    { tag: "cancel", row: "sheetCancel", value: undefined }]
        }
        function test_actionSheetRowsPlaySelection(data) {
            const result = QelOverlays.showQelActionSheet([{ label: "A", value: "a" }, { label: "B", value: "b" }], "Cancel", "")
            let answered = false
            let answer = null
            result.done.connect(v => { answered = true; answer = v; top.sequence.push("answer") })
            let sheet = null
            tryVerify(() => { sheet = findChild(host, "qelActionSheet"); return sheet && sheet.opened }, 2000)
            const row = findChild(sheet.contentItem, data.row)
            verify(row)
            mouseClick(row, row.width / 2, row.height / 2)
            tryVerify(() => answered, 2000)
            compare(answer, data.value)
            compare(top.sequence, ["selection", "answer"])
        }

        function test_actionSheetFollowsTheHostsScope() {
            hostScope.hapticsEnabled = false
            const result = QelOverlays.showQelActionSheet([{ label: "A", value: "a" }], "Cancel", "")
            let answer = null
            result.done.connect(v => answer = v)
            let sheet = null
            tryVerify(() => { sheet = findChild(host, "qelActionSheet"); return sheet && sheet.opened }, 2000)
            const row = findChild(sheet.contentItem, "sheetAction0")
            mouseClick(row, row.width / 2, row.height / 2)
            tryVerify(() => answer === "a", 2000)
            hostScope.hapticsEnabled = true
            compare(KitProbe.haptics, [])
        }
    }
}
