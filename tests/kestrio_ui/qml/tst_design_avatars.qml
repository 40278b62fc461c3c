import QtQuick
import QtTest
import Velmora.Kit
import Velmora.Design

Item {
    id: top
    width: 400
    height: 400

    Component { id: avatarComponent; Avatar { size: 40 } }
    Component { id: groupComponent; GroupAvatar { size: 40 } }
    Component { id: pinComponent; CommunityPinMark {} }

    TestCase {
        name: "DesignAvatars"
        when: windowShown
        function initTestCase() { QelTheme.reduceMotion = true }
        function cleanupTestCase() { QelTheme.reduceMotion = false }

        function pixelRatio(item) { return item.pixelRatio }

        function test_themeCarriesTheTones() {
            verify(Qt.colorEqual(Design.tones.accent, QelTheme.tokens.accent))
            compare(Design.tones.tonePairs.length, 6)
            verify(Qt.colorEqual(Design.seeded(-7).background, Design.tones.tonePairs[1].background))
            verify(Qt.colorEqual(Design.accent("teal").foreground, Design.tones.tonePairs[2].foreground))
            verify(Qt.colorEqual(Design.currencyTint("POINT"), Design.tones.warning))
        }

        function test_unresolvableAddressShowsTheTile_data() {
            return [
                { tag: "plain http", url: "http://cdn.example.cn/a.png" },
                { tag: "empty", url: "" },
                { tag: "foreign scheme", url: "file:///etc/hosts" },
            ]
        }
        function test_unresolvableAddressShowsTheTile(data) {
            const a = createTemporaryObject(avatarComponent, top, { name: "  lin", seed: 7, url: data.url })
            compare(a.source, "")
            const initial = findChild(a, "avatarInitial")
            verify(initial.visible)
            compare(initial.text, "L")
            verify(Qt.colorEqual(findChild(a, "avatarFace").pair.background, Design.seeded(7).background))
        }

        function test_resolvedAddressDecodesAtItsSize() {
            const a = createTemporaryObject(avatarComponent, top,
                                            { name: "Lin", seed: 1, url: "https://127.0.0.1:1/a.png", size: 36 })
            const width = Math.round(36 * pixelRatio(a))
            verify(a.source.startsWith("image://avatar/" + width + "/"))
            // The picture cannot load: the letter tile stays.
            verify(findChild(a, "avatarInitial").visible)
        }

        function test_namesArePlainText() {
            const a = createTemporaryObject(avatarComponent, top, { name: "<b>x</b>" })
            const initial = findChild(a, "avatarInitial")
            compare(initial.textFormat, Text.PlainText)
            compare(initial.text, "<")
        }

        function test_groupLaysOutMembersByCount_data() {
            return [
                { tag: "none", count: 0, cells: [] },
                { tag: "one", count: 1, cells: [] },
                { tag: "two", count: 2, cells: [0, 1] },
                { tag: "three", count: 3, cells: [0, 1, 2, 2] },
                { tag: "five", count: 5, cells: [0, 1, 2, 3] },
            ]
        }
        function test_groupLaysOutMembersByCount(data) {
            const members = []
            for (let i = 0; i < data.count; ++i)
                members.push({ id: 10 + i, name: String.fromCharCode(97 + i), avatar: "http://x/" + i + ".png" })
            const g = createTemporaryObject(groupComponent, top, { members: members, seed: 5 })
            const face = findChild(g, "groupFace")
            compare(face.cells, data.cells)
            compare(g.faces.length, data.count)
            for (let j = 0; j < g.faces.length; ++j) {
                compare(g.faces[j].seed, 10 + j)
                compare(g.faces[j].image, "") // plain http does not resolve
            }
            if (data.cells.length === 4 && data.count === 3) {
                const cell = findChild(face, "groupCell3")
                compare(findChild(cell, "cellInitial").text, "c")
                verify(Qt.colorEqual(cell.pair.background, Design.seeded(12).background))
            }
        }

        function test_groupCellsDecodeAtHalfSize() {
            const g = createTemporaryObject(groupComponent, top, {
                size: 44, members: [{ id: 1, name: "a", avatar: "https://127.0.0.1:1/a.png" },
                                    { id: 2, name: "b", avatar: "" }] })
            const width = Math.round(22 * pixelRatio(g))
            verify(g.faces[0].image.startsWith("image://avatar/" + width + "/"))
            compare(g.faces[1].image, "")
        }

        function test_pinMarkDrawing() {
            const pin = createTemporaryObject(pinComponent, top)
            compare(pin.width, 32)
            compare(pin.height, 40)
            waitForRendering(pin)
            const image = grabImage(pin)
            verify(Qt.colorEqual(image.pixel(16, 20), "#f6ce7a")) // the seal in the middle
            verify(Qt.colorEqual(image.pixel(16, 6), "#d94a37"))  // the flap along the top
            verify(Qt.colorEqual(image.pixel(16, 34), "#e35b45")) // the body below
        }
    }
}
