import QtQuick
import QtTest
import Velmora.Kit

Item {
    id: top
    width: 500
    height: 400

    QelOverlayHost { id: host }

    Component {
        id: narrowBody
        Item { implicitWidth: 200; implicitHeight: 120 }
    }
    Component {
        id: tallBody
        Item { implicitWidth: 200; implicitHeight: 1200 }
    }

    TestCase {
        name: "OverlayLayout"
        when: windowShown

        function init() { QelTheme.reduceMotion = true }
        function cleanup() { QelTheme.reduceMotion = false }

        function finish(popup, result) {
            let answered = false
            result.done.connect(() => answered = true)
            popup.close()
            tryVerify(() => answered, 2000)
        }

        // A message too long for the window scrolls inside the dialog; the actions stay visible.
        function test_longDialogScrollsInsideTheWindow() {
            const result = QelOverlays.showQelDialog([{ label: "OK", value: 1 }], "Title",
                                                     "很长的说明 A long explanation. ".repeat(60))
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened }, 2000)
            const body = findChild(popup.contentItem, "dialogBody")
            verify(popup.height <= top.height - 48, "dialog " + popup.height + " high")
            verify(body.interactive)
            verify(body.contentHeight > body.height)
            const ok = findChild(popup.contentItem, "dialogAction0")
            const okBottom = ok.mapToItem(top, 0, ok.height).y
            verify(okBottom <= top.height - 24, "actions end at " + okBottom)
            finish(popup, result)
        }

        function test_shortDialogDoesNotScroll() {
            const result = QelOverlays.showQelDialog([{ label: "OK", value: 1 }], "", "Short")
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened }, 2000)
            const body = findChild(popup.contentItem, "dialogBody")
            verify(!body.interactive)
            compare(body.height, body.contentHeight)
            finish(popup, result)
        }

        // A pressed action lights its cell but not beyond the dialog's rounded corner.
        function test_pressedActionKeepsTheRoundedCorner() {
            const result = QelOverlays.showQelDialog([{ label: "No", value: 0 }, { label: "Yes", value: 1 }], "T", "M")
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened }, 2000)
            const cell = findChild(popup.contentItem, "dialogAction0")
            tryVerify(() => cell.width > 0)
            const corner = cell.mapToItem(top, 1, cell.height - 1)
            const centre = cell.mapToItem(top, 4, cell.height / 2)
            const before = grabImage(top)
            mousePress(cell, cell.width / 2, cell.height / 2)
            const during = grabImage(top)
            verify(Qt.colorEqual(before.pixel(corner.x, corner.y), during.pixel(corner.x, corner.y)),
                   before.pixel(corner.x, corner.y) + " -> " + during.pixel(corner.x, corner.y))
            verify(!Qt.colorEqual(before.pixel(centre.x, centre.y), during.pixel(centre.x, centre.y)))
            mouseMove(top, 2, 2) // leave, so the release chooses nothing
            mouseRelease(top, 2, 2)
            finish(popup, result)
        }

        // Actions that do not fit scroll in the first panel; the cancel panel stays on screen.
        function test_longActionSheetScrollsAboveCancel() {
            const actions = []
            for (let i = 0; i < 20; ++i)
                actions.push({ label: "Action " + i, value: i })
            const result = QelOverlays.showQelActionSheet(actions, "Cancel", "Pick one")
            let sheet = null
            tryVerify(() => { sheet = findChild(host, "qelActionSheet"); return sheet && sheet.opened }, 2000)
            const scroll = findChild(sheet.contentItem, "sheetActionsScroll")
            verify(scroll.interactive)
            verify(scroll.contentHeight > scroll.height)
            const cancel = findChild(sheet.contentItem, "sheetCancel")
            const cancelBottom = cancel.mapToItem(top, 0, cancel.height).y
            verify(cancelBottom <= top.height - 10 + 0.5, "cancel ends at " + cancelBottom)
            verify(cancel.mapToItem(top, 0, 0).y >= 0)
            const panel = findChild(sheet.contentItem, "sheetActions")
            verify(panel.mapToItem(top, 0, 0).y >= 0, "first panel starts at " + panel.mapToItem(top, 0, 0).y)
            finish(sheet, result)
        }

        function test_shortActionSheetDoesNotScroll() {
            const result = QelOverlays.showQelActionSheet([{ label: "A", value: 1 }], "Cancel", "")
            let sheet = null
            tryVerify(() => { sheet = findChild(host, "qelActionSheet"); return sheet && sheet.opened }, 2000)
            verify(!findChild(sheet.contentItem, "sheetActionsScroll").interactive)
            finish(sheet, result)
        }

        // Content taller than the cap scrolls inside the capped sheet; `scrollable` scrolls any.
        function test_sheetContentTallerThanTheCapScrolls() {
            const result = QelOverlays.showQelSheet(tallBody, { maxHeightFactor: 0.5 })
            let sheet = null
            tryVerify(() => { sheet = findChild(host, "qelSheet"); return sheet && sheet.opened }, 2000)
            const scroll = findChild(sheet.contentItem, "qelSheetScroll")
            compare(scroll.height, top.height * 0.5)
            verify(scroll.interactive)
            compare(scroll.contentHeight, 1200)
            verify(sheet.height <= top.height)
            finish(sheet, result)
        }

        function test_sheetHonoursScrollable_data() {
            return [{ tag: "scrollable", scrollable: true }, { tag: "fixed", scrollable: false }]
        }
        function test_sheetHonoursScrollable(data) {
            const result = QelOverlays.showQelSheet(narrowBody, { scrollable: data.scrollable })
            let sheet = null
            tryVerify(() => { sheet = findChild(host, "qelSheet"); return sheet && sheet.opened }, 2000)
            compare(findChild(sheet.contentItem, "qelSheetScroll").interactive, data.scrollable)
            finish(sheet, result)
        }

        // A sheet narrower than the window still dims the whole window behind it.
        function test_narrowSheetDimsTheWholeWindow() {
            const before = grabImage(top).pixel(5, 5)
            const result = QelOverlays.showQelSheet(narrowBody, { maxWidth: 240 })
            let sheet = null
            tryVerify(() => { sheet = findChild(host, "qelSheet"); return sheet && sheet.opened }, 2000)
            compare(sheet.width, 240)
            const after = grabImage(top).pixel(5, 5)
            verify(after.r + after.g + after.b < before.r + before.g + before.b, before + " -> " + after)
            finish(sheet, result)
        }
    }
}
