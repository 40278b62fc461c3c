import QtQuick
import QtQuick.Controls
import QtTest
import Velmora.Kit
import Velmora.Ui
import Velmora.UiTest

// The shared views themselves: rows and their grouping, the loading faces, the desktop
// split and page width, task files and the pull strip.
Item {
    id: top
    width: 900
    height: 600

    UiHost { id: host }
    QelOverlayHost {}

    Component {
        id: settingsRows
        Column {
            width: 400
            SettingsRow { objectName: "both"; width: parent.width; title: "通知"; badge: "3"; dot: true; value: "开" }
            SettingsRow { objectName: "valueOnly"; width: parent.width; title: "语言"; value: "中文"; icon: "⚙" }
        }
    }
    Component {
        id: grouped
        GroupedRows {
            width: 400
            LabeledField { objectName: "f1"; label: "名字"; TextField {} }
            ListItem { objectName: "wrapped1"; LabeledField { label: "电话"; TextField {} } }
            ListItem { objectName: "wrapped2"; LabeledField { label: "地址"; TextField {} } }
            ListItem { objectName: "plain1"; QelListRow { title: "一" } }
            ListItem { objectName: "plain2"; QelListRow { title: "二" } }
            SectionLabel { objectName: "caption"; text: "其他" }
            ListItem { objectName: "lone"; QelListRow { title: "三" } }
        }
    }
    Component {
        id: asyncView
        AsyncView {
            width: 300; height: 300
            content: Text { objectName: "dataView"; text: "data" }
        }
    }
    Component {
        id: futureView
        FutureView {
            width: 300; height: 300
            content: Text { objectName: "dataView"; property var value; text: String(value) }
        }
    }
    Component {
        id: split
        ListDetailSplit {
            width: 900; height: 400
            list: Rectangle { color: "lightblue" }
            detail: Rectangle { color: "white" }
        }
    }
    Component {
        id: embedded
        Item {
            width: 1400; height: 200
            PageWidth { objectName: "plain"; width: parent.width; Item { height: 10 } }
            EmbeddedPage {
                width: parent.width; height: 100
                maxWidth: 1240
                Item { width: parent.width; PageWidth { objectName: "inside"; width: parent.width; Item { height: 10 } } }
            }
        }
    }
    Component {
        id: taskFiles
        TaskFiles {
            width: 400
            files: TaskFilesModel {}
        }
    }
    Component {
        id: pull
        PullToOpen {
            id: p
            width: 400; height: 400
            flickable: list
            pullText: "下拉查看最近"
            releaseText: "松开打开"
            property int opens: 0
            onOpenRequested: opens++
            ListView {
                id: list
                width: 400; height: 400
                model: 30
                delegate: Text { required property int index; height: 40; text: "row " + index }
            }
        }
    }

    TestCase {
        name: "Views"
        when: windowShown
        function initTestCase() { QelTheme.reduceMotion = true }
        function cleanupTestCase() { QelTheme.reduceMotion = false }

        function test_settingsRowShowsBadgeOverDotAndNoGapWithoutMark() {
            const rows = createTemporaryObject(settingsRows, top)
            const both = findChild(rows, "both")
            const valueOnly = findChild(rows, "valueOnly")
            verify(findChild(both, "settingsRowMark").visible)
            verify(both.showsBadge && !both.showsDot)
            verify(findChild(both, "settingsRowValueGap").visible)
            verify(!findChild(valueOnly, "settingsRowMark").visible)
            verify(!findChild(valueOnly, "settingsRowValueGap").visible)
            compare(QelLayout.rowDividerIndent(valueOnly), 72)
            compare(QelLayout.rowDividerIndent(both), 16)
        }

        function test_groupedRowsGapsAroundFieldsAndDividersBetweenRows() {
            const g = createTemporaryObject(grouped, top)
            // [field, (wrapped, wrapped, plain, plain), caption, lone]: the caption ends the run,
            // so it sits outside the block and gets no divider.
            compare(g.blocks.length, 4)
            compare(g.blocks[1].kind, QelLayout.BlockSection)
            compare(g.blocks[1].items, [1, 2, 3, 4])
            compare(g.blocks[0].kind, QelLayout.BlockPassThrough)
            compare(g.blocks[2].kind, QelLayout.BlockPassThrough)
            compare(g.blocks[2].items, [5])
            compare(g.blocks[3].kind, QelLayout.BlockPassThrough)
            const section = findChild(g, "rowSection")
            verify(findChild(g, "caption").parent !== section)
            tryCompare(section, "rowCount", 4)
            const seps = section.separators
            compare(seps[1].kind, QelLayout.SeparatorGap) // field after field
            compare(seps[1].start, 16)
            compare(seps[2].kind, QelLayout.SeparatorGap) // a row after a field
            compare(seps[3].kind, QelLayout.SeparatorDivider) // two rows
            compare(seps[3].start, 16)
            const w1 = findChild(g, "wrapped1"), p2 = findChild(g, "plain2")
            verify(w1.grouped && p2.grouped)
            verify(!findChild(g, "lone").grouped) // a lone row sits on its own card
        }

        function test_asyncFaces() {
            const v = createTemporaryObject(asyncView, top)
            compare(v.item.objectName, "")
            verify(findChild(v, "loadingSpinner"))
            v.face = Driver.face(AsyncFace.Error, "API_NETWORK_FAILED")
            compare(v.item.message, "网络连接失败，请检查网络后重试")
            verify(!findChild(v, "retryButton").enabled) // no retry given
            v.face = Driver.face(AsyncFace.Empty, "")
            compare(v.item, null) // empty without a view: nothing at all
            compare(v.implicitHeight, 0)
            v.face = Driver.face(AsyncFace.Data, "")
            compare(v.item.objectName, "dataView")
        }

        function test_futureViewFallsBackAndAlwaysRetries() {
            const future = Driver.newFuture()
            const v = createTemporaryObject(futureView, top, { future: future, errorBuilder: f => null })
            verify(findChild(v, "loadingSpinner"))
            Driver.fail(future, "CHAT_GONE")
            tryVerify(() => findChild(v, "retryButton") !== null)
            verify(findChild(v, "retryButton").enabled)
            mouseClick(findChild(v, "retryButton")) // does nothing, and nothing breaks

            const second = Driver.newFuture()
            v.future = second
            v.isEmpty = value => value === 0
            Driver.settle(second, 0)
            tryCompare(v, "item", null)
            const third = Driver.newFuture()
            v.future = third
            Driver.settle(third, 5)
            tryVerify(() => v.item && v.item.objectName === "dataView")
            compare(v.item.text, "5")
        }

        function test_splitDragsKeysAndResets() {
            const s = createTemporaryObject(split, top)
            const pane = findChild(s, "desktop-list-pane")
            compare(pane.width, 320)
            const handle = findChild(s, "desktop-list-divider")
            compare(handle.x, 316)
            compare(handle.width, 8.5)
            mouseDrag(handle, 4, 200, 500, 0)
            tryCompare(pane, "width", 520)
            tryVerify(() => Driver.storedListWidth() === 520)
            handle.forceActiveFocus()
            keyClick(Qt.Key_Left)
            compare(Driver.storedListWidth(), 504)
            keyClick(Qt.Key_Home)
            compare(Driver.storedListWidth(), 320)
            mouseDoubleClickSequence(handle, 4, 100)
            compare(pane.width, 320)
        }

        function test_splitCancelledDragKeepsTheWidth() {
            const s = createTemporaryObject(split, top)
            const pane = findChild(s, "desktop-list-pane")
            const handle = findChild(s, "desktop-list-divider")
            const before = Driver.storedListWidth()
            const touch = touchEvent(handle)
            touch.press(0, handle, 4, 200).commit()
            wait(20)
            for (let x = 14; x <= 104; x += 10) {
                touch.move(0, handle, x, 200).commit()
                wait(20)
            }
            tryVerify(() => pane.width > before + 50)
            Driver.cancelTouches(handle)
            tryCompare(pane, "width", before)
            wait(50)
            compare(pane.width, before)
            compare(Driver.storedListWidth(), before)
        }

        function test_pageWidthWidensInsideAnEmbeddedPage() {
            const e = createTemporaryObject(embedded, top)
            compare(findChild(findChild(e, "plain"), "pageWidthContent").width, 720)
            compare(findChild(findChild(e, "inside"), "pageWidthContent").width, 1240)
        }

        function test_taskFileRows() {
            const t = createTemporaryObject(taskFiles, top)
            t.files.files = [{ id: 1, kind: "image", name: "a.png", size: 1536 }]
            tryCompare(t.blocks, "length", 1)
            compare(t.blocks[0].kind, QelLayout.BlockPassThrough)
            const one = findChild(t, "taskFile0")
            compare(one.title, "a.png")
            compare(one.subtitle, "2 KB")
            t.files.files = [{ id: 1, kind: "image", name: "a.png", size: 1 }, { id: 2, kind: "Image", name: "b", size: 2 }]
            tryCompare(t.blocks, "length", 1)
            compare(t.blocks[0].kind, QelLayout.BlockSection)
            let section = null
            tryVerify(() => { section = findChild(t, "rowSection"); return section && section.rowCount === 2 })
            compare(section.separators[1].kind, QelLayout.SeparatorDivider)
            compare(section.separators[1].start, 72)
        }

        function test_pullPastTheThresholdOpens() {
            const p = createTemporaryObject(pull, top)
            const list = p.flickable
            mousePress(list, 200, 50)
            for (let y = 60; y <= 350; y += 10)
                mouseMove(list, 200, y)
            tryVerify(() => p.state.past)
            mouseRelease(list, 200, 350)
            tryCompare(p, "opens", 1)
            tryCompare(p.state, "pull", 0)
        }
    }
}
