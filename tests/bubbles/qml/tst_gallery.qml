import QtQuick
import QtTest
import Velmora.Kit
import Velmora.Ui
import Velmora.GalleryTest

// The gallery of every bubble in light and dark: sizes, the failure and receipt rules, a few
// pixels, and one picture per theme.
Item {
    id: root
    width: 960
    height: 2600

    BubbleGallery { id: gallery; width: root.width }

    TestCase {
        name: "BubbleGallery"
        when: windowShown

        function row(key) {
            const r = findChild(gallery, "row:gallery:" + key)
            verify(r, key)
            return r
        }
        function px(image, item, x, y) {
            const p = item.mapToItem(gallery, x, y)
            return image.pixel(Math.round(p.x), Math.round(p.y))
        }
        function near(a, b, tolerance) {
            return Math.abs(a.r - b.r) < tolerance && Math.abs(a.g - b.g) < tolerance && Math.abs(a.b - b.b) < tolerance
        }
        function settle() {
            wait(50)
            tryVerify(() => findChild(row("image:ready"), "picture").status === Image.Ready, 5000)
        }

        function test_0_fitsTheWindow() {
            verify(gallery.implicitHeight <= root.height, "gallery " + gallery.implicitHeight)
        }

        function test_sizes_data() {
            return [
                { tag: "image 4000x3000", key: "image:ready", w: 200, h: 150 },
                { tag: "image 100x1000", key: "image:uploading", w: 80, h: 200 },
                { tag: "image 1000x10", key: "image:loading", w: 200, h: 80 },
                { tag: "image without size", key: "image:error", w: 200, h: 150 },
                { tag: "video 1920x1080", key: "video:ready", w: 200, h: 112.5 },
                { tag: "video 100x3000", key: "video:uploading", w: 90, h: 200 },
                { tag: "voice 10 s", key: "voice:unplayed", w: 70 + 28, h: -1 },
                { tag: "voice 90 s", key: "voice:playing", w: 200 + 28, h: -1 },
                { tag: "record card", key: "card:record", w: 240, h: -1 },
                { tag: "shared card", key: "card:link", w: 280, h: -1 },
                { tag: "red packet", key: "card:packet", w: 236, h: -1 },
            ]
        }
        function test_sizes(data) {
            const bubble = row(data.key).bubble
            verify(bubble)
            const measured = data.key.startsWith("voice") ? bubble.children[0] : bubble
            fuzzyCompare(measured.width, data.w, 0.01)
            if (data.h > 0)
                fuzzyCompare(measured.height, data.h, 0.01)
        }

        function test_states() {
            const failed = row("text:failed")
            verify(findChild(failed, "retryButton").visible)
            const line = findChild(failed, "failureLine")
            verify(line.visible)
            compare(line.text, "网络未连接，连接后点按重新发送")
            verify(findChild(row("text:sending"), "sendingMark").visible)
            // Others' entries: no receipt, no delivery mark.
            const other = row("text:other")
            verify(!findChild(other, "retryButton").visible)
            verify(!findChild(other, "sendingMark").visible)
            verify(!findChild(other, "receipt").visible)
            verify(findChild(row("text:mine"), "receipt").visible)
            // Encrypted and quoted.
            const quoted = row("text:quoted")
            verify(findChild(quoted, "lockMark").visible)
            verify(findChild(quoted, "quoteChip").visible)
            // Markup in a body is shown as typed.
            const body = findChild(quoted, "messageText")
            compare(body.getText(0, body.length), "<b>x</b><img src=a>")
            // Loading, failed and uploading pictures.
            tryCompare(findChild(row("image:error"), "fetchError"), "text", "文件已过期")
            verify(findChild(row("image:uploading"), "uploadVeil").visible)
            verify(!findChild(row("image:ready"), "uploadVeil").visible)
            verify(findChild(row("voice:unplayed"), "unplayedDot").visible)
            verify(!findChild(row("voice:playing"), "unplayedDot").visible)
            compare(findChild(row("video:ready"), "duration").text, "01:15")
            compare(findChild(row("call:mine"), "callText").text, "语音通话 · 通话时长 1:02:05")
            tryCompare(findChild(row("card:packet:seen"), "packetStatus"), "text", "已领取")
            verify(!findChild(row("card:packet"), "packetStatus").visible)
            compare(findChild(row("card:unknown"), "plainText").text, "[投票] 周末活动")
        }

        function shoot(mode, name) {
            QelTheme.themeMode = mode
            settle()
            wait(300)
            // A slow machine (or a sanitized build) can still be cross-fading here.
            tryVerify(() => !QelTheme.fading, 5000)
            const image = grabImage(gallery)
            verify(Driver.makeFolder(Driver.screenshotFolder))
            image.save(Driver.screenshotFolder + "/" + name + ".png")
            return image
        }

        function test_themes() {
            const light = shoot(QelTheme.Light, "gallery-light")
            const bright = row("card:packet").bubble
            verify(near(px(light, bright, 4, bright.height / 2), Qt.rgba(247 / 255, 156 / 255, 66 / 255, 1), 0.03))
            const faded = row("card:packet:seen").bubble
            verify(near(px(light, faded, 4, faded.height / 2), Qt.rgba(248 / 255, 203 / 255, 156 / 255, 1), 0.03))
            // The retry mark of a failed send is drawn in the danger tone.
            const retry = findChild(row("text:failed"), "retryButton")
            const mark = px(light, retry, retry.width / 2 - 5, retry.height / 2)
            verify(mark.r > 0.6 && mark.g < 0.5, "retry " + mark)
            const page = px(light, gallery, 2, 2)
            verify(page.hslLightness > 0.8, "light page " + page)

            const dark = shoot(QelTheme.Dark, "gallery-dark")
            const darkPage = px(dark, gallery, 2, 2)
            verify(darkPage.hslLightness < 0.2, "dark page " + darkPage)
            // The own bubble's gradient is lighter at its top left than at its bottom right.
            const own = row("text:mine").bubble
            const start = px(dark, own, 8, own.height / 2)
            const end = px(dark, own, own.width - 8, own.height / 2)
            verify(start.hslLightness > end.hslLightness, start + " " + end)
            QelTheme.themeMode = QelTheme.Light
        }
    }
}
