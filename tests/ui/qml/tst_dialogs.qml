import QtQuick
import QtQuick.Controls
import QtTest
import Velmora.Kit
import Velmora.Ui
import Velmora.UiTest

// The window side of the prompts: dialogs, the one-field prompt, the text dialog, the
// action sheet and the two pickers, answered through the UI host.
Item {
    id: top
    width: 800
    height: 600

    // What the app shows under the host's pages: a tap on a page must never reach it.
    Rectangle {
        id: beneath
        anchors.fill: parent
        enabled: !host.covering
        property int taps: 0
        TapHandler { onTapped: beneath.taps++ }
    }
    UiHost { id: host }
    QelOverlayHost {}

    TestCase {
        id: tc
        name: "Dialogs"
        when: windowShown
        function initTestCase() { QelTheme.reduceMotion = true }
        function cleanupTestCase() { QelTheme.reduceMotion = false }

        function answerOf(result) {
            const box = { done: false, value: undefined }
            result.done.connect(v => { box.done = true; box.value = v })
            return box
        }
        function openDialog() {
            let popup = null
            tryVerify(() => { popup = findChild(top, "qelDialogPopup"); return popup && popup.opened })
            return popup
        }
        function waitClosed() {
            tryVerify(() => { const p = findChild(top, "qelDialogPopup"); return !p || !p.visible })
        }

        function test_confirmCancelsFirstAndConfirmsInDanger() {
            const box = answerOf(Views.showConfirm("删除", "删除后无法恢复", true, "删除聊天"))
            const popup = openDialog()
            compare(findChild(popup.contentItem, "dialogTitle").text, "删除聊天")
            const cancel = findChild(popup.contentItem, "dialogAction0")
            const confirm = findChild(popup.contentItem, "dialogAction1")
            compare(cancel.modelData.label, "取消")
            compare(confirm.modelData.label, "删除")
            compare(confirm.modelData.tone, "danger")
            mouseClick(confirm)
            tryVerify(() => box.done)
            compare(box.value, true)
            waitClosed()
        }

        function test_confirmDismissedIsFalse() {
            const box = answerOf(Views.showConfirm("保存", "保存修改？", false))
            const popup = openDialog()
            compare(findChild(popup.contentItem, "dialogAction1").modelData.tone, "primary")
            mouseClick(top, 10, 10) // the barrier
            tryVerify(() => box.done)
            compare(box.value, false)
            waitClosed()
        }

        function test_promptTrimsAndLimitsItsText() {
            const box = answerOf(Views.showPromptDialog("修改备注", "最多 40 个字"))
            const popup = openDialog()
            let input = null
            tryVerify(() => { input = findChild(popup.contentItem, "promptInput"); return input && input.activeFocus })
            compare(findChild(popup.contentItem, "fieldNote").text, "最多 40 个字")
            for (let i = 0; i < 45; ++i)
                keyClick(Qt.Key_A)
            compare(input.length, 40) // the 41st character cannot be typed
            compare(findChild(popup.contentItem, "promptCounter").text, "40/40")
            input.text = "  周末徒步  "
            keyClick(Qt.Key_Return) // Enter submits a one-line prompt
            tryVerify(() => box.done)
            compare(box.value, "周末徒步")
            waitClosed()
        }

        function test_promptOfSpacesIsEmptyAndCancelIsNone() {
            const spaces = answerOf(Views.showPromptDialog("名字"))
            let popup = openDialog()
            findChild(popup.contentItem, "promptInput").text = "   "
            mouseClick(findChild(popup.contentItem, "dialogAction1"))
            tryVerify(() => spaces.done)
            compare(spaces.value, "")
            waitClosed()
            const cancelled = answerOf(Views.showPromptDialog("名字"))
            popup = openDialog()
            mouseClick(findChild(popup.contentItem, "dialogAction0"))
            tryVerify(() => cancelled.done)
            compare(cancelled.value, undefined)
            waitClosed()
        }

        function test_longTextScrollsWhileOkStays() {
            const box = answerOf(Views.showTextDialog("很长的说明。".repeat(400), "说明"))
            const popup = openDialog()
            const text = findChild(popup.contentItem, "dialogSelectableText")
            verify(text.height <= host.height / 2)
            verify(text.contentHeight > text.height)
            const ok = findChild(popup.contentItem, "dialogAction0")
            const okInWindow = ok.mapToItem(top, 0, 0)
            verify(okInWindow.y + ok.height <= top.height)
            mouseClick(ok)
            tryVerify(() => box.done)
            waitClosed()
        }

        function test_actionSheetMarksTheSelectedAndCancels() {
            const box = answerOf(Views.showActionSheet([{ value: "all", label: "所有人", selected: true },
                                                        { value: "none", label: "仅自己" }], "谁可以看"))
            let sheet = null
            tryVerify(() => { sheet = findChild(top, "qelActionSheet"); return sheet && sheet.opened })
            verify(findChild(sheet.contentItem, "sheetAction0").children[0].text.indexOf("✓") > 0)
            mouseClick(findChild(sheet.contentItem, "sheetCancel"))
            tryVerify(() => box.done)
            compare(box.value, undefined)
            tryVerify(() => !findChild(top, "qelActionSheet"))
        }

        function test_peoplePickerSearchesTicksAndReturns() {
            const box = answerOf(Views.pickPeople("发起群聊", [{ id: 1, name: "Alice" }, { id: 2, name: "Bob" }, { id: 3, name: "ali" }],
                                                  { minimum: 2, nameHint: "群聊名称" }))
            let page = null
            tryVerify(() => { page = findChild(host.pageStack, "pickPeoplePage"); return page && page.visible })
            const done = findChild(page, "pickPeopleDone")
            verify(!done.enabled)
            compare(done.text, "完成")
            const search = findChild(page, "pickPeopleSearch")
            search.forceActiveFocus()
            keyClick(Qt.Key_B)
            tryCompare(findChild(page, "pickPeopleList"), "count", 1)
            let bob = null
            tryVerify(() => { bob = findChild(page, "candidate2"); return bob && bob.visible })
            mouseClick(bob)
            compare(done.text, "完成（1）")
            // Too few: the page stays and says so.
            mouseClick(done)
            compare(QelOverlays.toastText, "发送失败")
            verify(page.visible)
            search.forceActiveFocus()
            search.selectAll()
            keyClick(Qt.Key_Backspace)
            tryCompare(findChild(page, "pickPeopleList"), "count", 3)
            let ali = null
            tryVerify(() => { ali = findChild(page, "candidate3"); return ali && ali.visible })
            mouseClick(ali)
            findChild(page, "pickPeopleName").text = " 徒步 "
            mouseClick(done)
            tryVerify(() => box.done)
            compare(box.value.ids, [2, 3])
            compare(box.value.name, "徒步")
            tryCompare(host.pageStack, "depth", 0)
        }

        function test_peoplePickerBackIsNone() {
            const box = answerOf(Views.pickPeople("发起群聊", [{ id: 1, name: "Alice" }]))
            let page = null
            tryVerify(() => { page = findChild(host.pageStack, "pickPeoplePage"); return page && page.visible })
            verify(!findChild(page, "pickPeopleName").visible)
            mouseClick(findChild(page, "candidate1"))
            mouseClick(findChild(page, "appBarBack"))
            tryVerify(() => box.done)
            compare(box.value, undefined)
        }

        function test_pagesKeepTapsFromWhatIsBeneath() {
            const box = answerOf(Views.pushPage(Qt.resolvedUrl("TappablePage.qml")))
            let page = null
            tryVerify(() => { page = findChild(host.pageStack, "tappablePage"); return page && page.visible })
            verify(host.covering)
            tryCompare(host.pageStack, "busy", false)
            beneath.taps = 0
            mouseClick(page, 20, 20)
            tryCompare(page, "taps", 1)
            compare(beneath.taps, 0)
            Views.popPage()
            tryVerify(() => box.done)
            tryCompare(host.pageStack, "depth", 0)
            mouseClick(top, top.width - 10, top.height - 10)
            compare(beneath.taps, 1)
        }

        // A tap while a page slides in over another, or away from it, acts on no page beneath.
        function test_aCoveredPageTakesNoTaps() {
            const lowerBox = answerOf(Views.pushPage(Qt.resolvedUrl("TappablePage.qml"), { objectName: "lowerPage" }))
            let lower = null
            tryVerify(() => { lower = findChild(host.pageStack, "lowerPage"); return lower && lower.visible })
            tryCompare(host.pageStack, "busy", false)
            const upperBox = answerOf(Views.pushPage(Qt.resolvedUrl("TappablePage.qml"), { objectName: "upperPage" }))
            let upper = null
            tryVerify(() => { upper = findChild(host.pageStack, "upperPage"); return upper !== null })
            verify(host.pageStack.busy)
            mouseClick(host, host.width / 2, host.height / 2)
            compare(lower.taps, 0)
            tryCompare(host.pageStack, "busy", false)
            mouseClick(host, host.width / 2, host.height / 2)
            compare(lower.taps, 0)
            verify(upper.taps >= 1)
            const upperTaps = upper.taps
            Views.popPage()
            verify(host.pageStack.busy)
            mouseClick(host, host.width / 2, host.height / 2)
            compare(upper.taps, upperTaps)
            tryVerify(() => upperBox.done)
            tryCompare(host.pageStack, "busy", false)
            const lowerTaps = lower.taps
            mouseClick(host, host.width / 2, host.height / 2)
            compare(lower.taps, lowerTaps + 1)
            Views.popPage()
            tryVerify(() => lowerBox.done)
            tryCompare(host.pageStack, "depth", 0)
        }

        // A page that fades in (or slides down from above) leaves the page beneath on screen:
        // a tap on the new page reaches the new page alone.
        function test_aPageOverAVisiblePageTakesItsTaps() {
            const lowerBox = answerOf(Views.pushPage(Qt.resolvedUrl("TappablePage.qml"), { objectName: "lowerPage" }))
            let lower = null
            tryVerify(() => { lower = findChild(host.pageStack, "lowerPage"); return lower && lower.visible })
            tryCompare(host.pageStack, "busy", false)
            host.useTransitions(host.fade)
            const upper = host.pageStack.push(Qt.resolvedUrl("TappablePage.qml"), { objectName: "upperPage" })
            verify(upper)
            tryCompare(host.pageStack, "busy", false)
            mouseClick(host, host.width / 2, host.height / 2)
            compare(upper.taps, 1)
            compare(lower.taps, 0)
            host.pageStack.pop()
            tryCompare(host.pageStack, "busy", false)
            mouseClick(host, host.width / 2, host.height / 2)
            compare(lower.taps, 1)
            Views.popPage()
            tryVerify(() => lowerBox.done)
            tryCompare(host.pageStack, "depth", 0)
        }

        function test_emptyCandidatesShowTheEmptyState() {
            const box = answerOf(Views.pickPeople("发起群聊", []))
            let page = null
            tryVerify(() => { page = findChild(host.pageStack, "pickPeoplePage"); return page && page.visible })
            verify(findChild(page, "pickPeopleEmpty").visible)
            verify(!findChild(page, "pickPeopleList").visible)
            Views.popPage()
            tryVerify(() => box.done)
        }

        function test_regionPickerFlow() {
            const box = answerOf(Driver.pickRegion("440000", "440300", "440303"))
            let picker = null
            tryVerify(() => { picker = findChild(top, "regionPicker"); return picker && picker.visible && picker.height > 0 })
            compare(picker.height, Math.min(top.height * 0.75, 540))
            const ok = findChild(picker, "regionConfirm")
            verify(ok.enabled)
            mouseClick(findChild(picker, "region-110000"))
            verify(!ok.enabled)
            mouseClick(findChild(picker, "region-110100"))
            verify(!ok.enabled)
            mouseClick(findChild(picker, "region-110101"))
            verify(ok.enabled)
            mouseClick(ok)
            tryVerify(() => box.done)
            compare(box.value, "北京市 / 东城区")
            tryVerify(() => !findChild(top, "regionPicker"))
        }

        // The composer's two pickers open Qt's own file dialog in the window (offscreen has no
        // native one), which needs every module it imports; closing answers no file.
        function test_filePickersOpenInTheWindow_data() {
            return [{ tag: "photos", title: "选择图片", filters: ["图片 (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"] },
                    { tag: "files", title: "选择文件", filters: [] }]
        }
        function test_filePickersOpenInTheWindow(data) {
            const before = top.Overlay.overlay.children.length
            const box = answerOf(Driver.chooseFiles(data.title, data.filters))
            let dialog = null
            tryVerify(() => { dialog = findChild(host, "fileChooser"); return dialog && dialog.visible })
            compare(dialog.title, data.title)
            // Its view is a popup of the window.
            tryVerify(() => top.Overlay.overlay.children.length > before)
            dialog.reject()
            tryVerify(() => box.done)
            compare(box.value.length, 0)
        }

        function test_regionPickerCancelIsNone() {
            const box = answerOf(Driver.pickRegion("", "", ""))
            let picker = null
            tryVerify(() => { picker = findChild(top, "regionPicker"); return picker && picker.visible })
            verify(!findChild(picker, "regionConfirm").enabled)
            mouseClick(findChild(picker, "regionCancel"))
            tryVerify(() => box.done)
            compare(box.value, undefined)
        }
    }
}
