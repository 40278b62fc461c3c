import QtQuick
import QtQuick.Controls
import QtTest
import Velmora.Kit

// Lists, navigation and forms under real pointer and key input.
Item {
    id: scene
    width: 600
    height: 600

    QelOverlayHost { id: host }

    Component {
        id: swipeList
        Flickable {
            id: list
            property alias row: first
            property alias other: second
            property var log: []
            width: 400
            height: 200
            contentHeight: 600
            QelSwipeGroup {
                width: list.width
                height: 600
                Column {
                    width: parent.width
                    QelSwipeActions {
                        id: first
                        width: list.width
                        actions: [
                            QelSwipeAction { label: "Pin"; onTriggered: list.log.push("pin:" + first.open) },
                            QelSwipeAction { label: "Delete"; destructive: true; onTriggered: list.log.push("delete") }
                        ]
                        Rectangle { height: 60; color: "white" }
                    }
                    QelSwipeActions {
                        id: second
                        width: list.width
                        actions: [QelSwipeAction { label: "Pin" }]
                        Rectangle { height: 60; color: "white" }
                    }
                }
            }
        }
    }

    QtObject {
        id: dests
        property list<QelDestination> all: [QelDestination { icon: "A"; label: "One" },
                                            QelDestination { icon: "B"; label: "Two" }]
    }
    Component {
        id: scaffoldComponent
        QelAdaptiveScaffold {
            anchors.fill: parent
            destinations: dests.all
            Item {}
        }
    }

    Component {
        id: badgedScaffold
        QelAdaptiveScaffold {
            id: badged
            property list<QelDestination> own: [QelDestination { glyph: QelIcon.Chat; selectedGlyph: QelIcon.ChatFilled; label: "Chats"; count: 150 },
                                                QelDestination { objectName: "named"; icon: "B"; label: "Me"; dot: true }]
            property var picked: []
            anchors.fill: parent
            destinations: own
            selectedIndex: 7
            onSelect: index => picked.push(index)
            Item {}
        }
    }

    Component {
        id: codeComponent
        QelCodeInput {
            property var codes: []
            length: 6
            onCompleted: code => codes.push(code)
        }
    }
    TextInput { id: clipboardSource; visible: false }

    Component {
        id: searchComponent
        QelSearchField {
            width: 300
            property var edits: []
            property var searches: []
            onChanged: text => edits.push(text)
            onSearch: text => searches.push(text)
        }
    }

    TestCase {
        name: "KitControls"
        when: windowShown

        function init() { QelTheme.reduceMotion = true }
        function cleanup() { QelTheme.reduceMotion = false }

        function list() {
            const l = createTemporaryObject(swipeList, scene)
            tryVerify(() => l.row.swipeState.actionsWidth > 0)
            return l
        }
        // Drags the row until its content stands at `offset`, in moves `ms` apart, then lets go.
        // The first pixels only carry the drag past the pointer's drag threshold.
        function drag(row, offset, step, ms) {
            const y = 30
            let x = row.width - 20
            mousePress(row, x, y)
            for (let i = 0; i < 40 && row.swipeState.offset === 0; ++i) {
                x -= 2
                mouseMove(row, x, y, ms)
            }
            while (Math.abs(row.swipeState.offset - offset) > 0.001) {
                const left = offset - row.swipeState.offset
                x += Math.abs(left) > step ? Math.sign(left) * step : left
                mouseMove(row, x, y, ms)
            }
            mouseRelease(row, x, y, Qt.LeftButton, Qt.NoModifier, ms)
        }

        function test_slowReleaseAtHalfCloses() {
            const l = list()
            const half = l.row.swipeState.actionsWidth / 2
            drag(l.row, -half, 2, 40)
            tryCompare(l.row.swipeState, "offset", 0)
            verify(!l.row.open)
        }

        function test_slowReleasePastHalfOpens() {
            const l = list()
            const w = l.row.swipeState.actionsWidth
            drag(l.row, -(w / 2 + 40), 2, 40)
            tryCompare(l.row.swipeState, "offset", -w)
            verify(l.row.open)
        }

        function test_quickFlickOpensFromASmallOffset() {
            const l = list()
            drag(l.row, -36, 12, 8) // 1500 px/s
            verify(l.row.open)
            tryCompare(l.row.swipeState, "offset", -l.row.swipeState.actionsWidth)
        }

        function test_scrollingClosesTheOpenRow() {
            const l = list()
            l.row.swipeState.openRow()
            tryVerify(() => l.row.swipeState.offset < 0)
            l.contentY = 4
            verify(l.row.open)
            l.contentY = 5
            verify(!l.row.open)
            tryCompare(l.row.swipeState, "offset", 0)
        }

        function test_openingAnotherRowClosesTheFirst() {
            const l = list()
            l.row.swipeState.openRow()
            l.other.swipeState.drag(-8)
            verify(l.row.open)
            l.other.swipeState.drag(-0.5)
            verify(!l.row.open)
        }

        // The action closes the row before it runs; a tap on the shifted content only closes.
        function test_actionTapClosesFirst() {
            const l = list()
            l.row.swipeState.openRow()
            tryCompare(l.row.swipeState, "offset", -l.row.swipeState.actionsWidth)
            const pin = findChild(l.row, "swipeAction0")
            mouseClick(pin, pin.width / 2, pin.height / 2)
            compare(l.log, ["pin:false"])
            l.row.swipeState.openRow()
            tryCompare(l.row.swipeState, "offset", -l.row.swipeState.actionsWidth)
            mouseClick(l.row, 20, 30)
            verify(!l.row.open)
            compare(l.log, ["pin:false"])
        }

        function test_railFromTheBreakpoint_data() {
            return [{ tag: "719", width: 719, rail: false }, { tag: "720", width: 720, rail: true }]
        }
        function test_railFromTheBreakpoint(data) {
            const win = scene.Window.window
            scene.width = data.width
            tryCompare(win, "width", data.width)
            const s = createTemporaryObject(scaffoldComponent, scene)
            compare(findChild(s, "navigationRail").visible, data.rail)
            compare(findChild(s, "tabBar").visible, !data.rail)
            scene.width = 600
        }

        // Badges follow their destinations; an index past the end highlights the last one; a
        // destination's own name names its cell.
        function test_destinationBadges() {
            scene.width = 600
            tryCompare(scene.Window.window, "width", 600)
            const s = createTemporaryObject(badgedScaffold, scene)
            // The rail holds cells of the same names; narrow, the tab bar's are the ones shown.
            const bar = findChild(s, "tabBar")
            verify(bar.visible)
            const first = findChild(bar, "tab0")
            const second = findChild(bar, "named")
            verify(first && second)
            compare(findChild(first, "badgeText").text, "99+")
            verify(findChild(first, "badgeLabel").visible)
            verify(findChild(second, "badgeDot").visible)
            verify(!first.selected && second.selected)
            verify(findChild(first, "destinationGlyph").visible)
            s.own[0].count = 0
            verify(!findChild(first, "badgeLabel").visible)
            s.own[1].dot = false
            verify(!findChild(second, "badgeDot").visible)
            mouseClick(first)
            compare(s.picked, [0])
        }

        // A pasted code with spaces and letters keeps its digits and completes once.
        function test_pastedCodeKeepsDigitsAndCompletesOnce() {
            const c = createTemporaryObject(codeComponent, scene)
            clipboardSource.text = "12 ab 34-56 78"
            clipboardSource.selectAll()
            clipboardSource.copy()
            c.input.forceActiveFocus()
            c.input.paste()
            compare(c.text, "123456")
            compare(c.codes, ["123456"])
            compare(c.activeCell, 5)
            // Deleting a digit and typing it again completes a second time.
            keyClick(Qt.Key_Backspace)
            compare(c.codes.length, 1)
            keyClick(Qt.Key_6)
            compare(c.codes, ["123456", "123456"])
        }

        function test_searchPausesUntilTheLastKey() {
            const s = createTemporaryObject(searchComponent, scene)
            s.input.forceActiveFocus()
            keyClick(Qt.Key_A)
            wait(60)
            keyClick(Qt.Key_B)
            wait(60)
            keyClick(Qt.Key_C)
            compare(s.edits, ["a", "ab", "abc"])
            compare(s.searches, [])
            tryCompare(s, "searches", ["abc"], 1000)
            wait(300)
            compare(s.searches, ["abc"])
        }
    }
}
