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
