import QtQuick
import QtQuick.Controls
import QtTest
import Velmora.Kit

Item {
    id: top
    width: 600
    height: 600

    QelOverlayHost { id: host }

    Component { id: badgeComponent; QelBadge { Rectangle { width: 30; height: 30 } } }
    Component { id: avatarComponent; QelAvatar { size: 40 } }
    Component { id: groupComponent; QelGroupAvatar { size: 40 } }
    Component {
        id: leadingRow
        QelListRow {
            width: 300
            title: "新的朋友"
            leading: Rectangle { objectName: "leadingIcon"; width: 44; height: 44 }
        }
    }

    // Two rows with a form field between them, grouped with the form spacing.
    Component {
        id: formGroup
        QelGroup {
            width: 400
            usesSpacing: true
            QelListItem { objectName: "rowA"; QelListRow { title: "A" } }
            QelField { objectName: "field"; label: "Name"; Rectangle { width: 10; height: 40 } }
            QelListItem { objectName: "rowB"; QelListRow { title: "B" } }
            QelListItem { objectName: "rowC"; hasLeading: true; QelListRow { title: "C" } }
        }
    }
    Component {
        id: hiddenGroup
        Item {
            width: 400
            height: 400
            QelGroup {
                objectName: "group"
                width: 400
                QelListItem { QelListRow { title: "A" } }
                QelListItem { objectName: "rowB"; QelListRow { title: "B" } }
                QelListItem { QelListRow { title: "C" } }
            }
        }
    }
    Component {
        id: flatRows
        Item {
            QelListItem { QelListRow { title: "A" } }
            QelListItem { QelListRow { title: "B" } }
            QelSectionHeader { text: "Header" }
            QelListItem { QelListRow { title: "C" } }
        }
    }
    // A bar sized to its pills and centred, as a form's kind chooser is.
    Component {
        id: sizedPills
        Column {
            width: 500
            QelPillBar {
                width: Math.min(naturalWidth, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
                items: [{ label: "Lucky draw", value: 1 }, { label: "Equal shares", value: 2 }, { label: "For one member", value: 3 }]
            }
            Text { objectName: "below"; text: "Note" }
        }
    }
    Component {
        id: heroComponent
        QelHeroSurface {
            width: 300
            QelSectionHeader { objectName: "heroCaption"; text: "Inside" }
        }
    }

    // A shadow list, or a card, as one item, beside the stacked copies it stands for.
    component ShadowBox: Rectangle {
        id: box
        property var shadows: []
        property bool stacked: false
        property bool card: false
        property real shapeWidth: 200
        property real shapeHeight: 140
        // Where the shape stands, past 30 pixels: a fraction leaves no seam between its pieces.
        property real offset: 0
        property color fill: QelTheme.scheme.surface
        readonly property Item shadowItem: single
        width: box.shapeWidth + 60
        height: box.shapeHeight + 60
        color: "white"
        QelShadow {
            id: single
            visible: !box.stacked && !box.card
            x: 30 + box.offset; y: 30 + box.offset; width: box.shapeWidth; height: box.shapeHeight
            radius: 16
            shadows: box.shadows
        }
        QelCard {
            visible: !box.stacked && box.card
            x: 30 + box.offset; y: 30 + box.offset; width: box.shapeWidth; height: box.shapeHeight
            color: box.fill
        }
        Item {
            id: copies
            visible: box.stacked
            x: 30 + box.offset; y: 30 + box.offset; width: box.shapeWidth; height: box.shapeHeight
            Repeater {
                model: box.shadows
                Item {
                    id: one
                    required property var modelData
                    anchors.fill: parent
                    Repeater {
                        model: 4
                        QelShape {
                            required property int index
                            readonly property real grow: one.modelData.blur * (index + 1) / 8
                            x: one.modelData.dx - grow
                            y: one.modelData.dy - grow
                            width: copies.width + 2 * grow
                            height: copies.height + 2 * grow
                            radius: 16 + grow / 2.15
                            color: one.modelData.color
                            opacity: 0.45 / (index + 1)
                        }
                    }
                }
            }
            QelShape {
                visible: box.card
                anchors.fill: parent
                radius: 16
                color: box.fill
                borderColor: QelTheme.tokens.hairline
                borderWidth: 0.6
            }
        }
    }
    Component { id: shadowBox; ShadowBox {} }
    Component { id: tappableCard; QelCard { width: 200; height: 80; tappable: true } }

    TestCase {
        name: "Views"
        when: windowShown
        function initTestCase() { QelTheme.reduceMotion = true }
        function cleanupTestCase() { QelTheme.reduceMotion = false }

        function test_shadowsDrawAsTheirStackedCopies_data() {
            return [
                { tag: "theme", shadows: QelTheme.tokens.cardShadow },
                // Whole-pixel spreads: the stacked copies stood at whole pixels only.
                { tag: "objects", shadows: [{ color: Qt.rgba(0, 0, 0, 0.3), dx: 0, dy: 2, blur: 16 },
                                            { color: "#42ff0000", dx: 3, dy: -1, blur: 8 }] },
                // Too small to cut into corners and stretched edges: drawn whole.
                { tag: "small", shadows: QelTheme.tokens.cardShadow, w: 60, h: 40 },
                { tag: "card", shadows: QelTheme.tokens.cardShadow, card: true, w: 240, h: 97 }
            ]
        }
        function test_shadowsDrawAsTheirStackedCopies(data) {
            const size = { shadows: data.shadows, card: !!data.card, shapeWidth: data.w || 200, shapeHeight: data.h || 140 }
            const one = createTemporaryObject(shadowBox, top, size)
            const stacked = createTemporaryObject(shadowBox, top, Object.assign({ stacked: true, x: 300 }, size))
            verify(one && stacked)
            // One item for all the copies: each painted item of the software scene graph costs a
            // fresh texture of its whole area when its card first shows.
            let items = 0
            const count = item => { for (let i = 0; i < item.children.length; ++i) { ++items; count(item.children[i]) } }
            count(one.shadowItem)
            compare(items, 1)
            waitForRendering(one)
            const a = grabImage(one)
            const b = grabImage(stacked)
            let worst = 0
            let shaded = 0
            for (let y = 0; y < one.height; y += 2) {
                for (let x = 0; x < one.width; x += 2) {
                    const p = a.pixel(x, y), q = b.pixel(x, y)
                    worst = Math.max(worst, Math.abs(p.r - q.r), Math.abs(p.g - q.g), Math.abs(p.b - q.b))
                    if (q.r < 0.99 || q.g < 0.99 || q.b < 0.99)
                        ++shaded
                }
            }
            verify(shaded > 100, "the shadows draw nothing")
            // Eight copies rounded one by one against one picture: a few levels apart at most.
            verify(worst <= 6 / 255, "worst channel difference " + worst * 255)
        }

        // A tappable card shows its highlight while pressed, and not after.
        function test_pressedCardShowsItsHighlight() {
            const card = createTemporaryObject(tappableCard, top)
            verify(card)
            waitForRendering(card)
            const highlight = findChild(card, "cardHighlight")
            verify(highlight)
            verify(!highlight.visible)
            mousePress(card, 100, 40)
            tryVerify(() => highlight.visible && highlight.width === card.width && highlight.height === card.height)
            mouseRelease(card, 100, 40)
            tryVerify(() => !highlight.visible)
        }

        // A card's inside is its fill colour at every pixel, wherever it stands: its middle and
        // its edges are drawn apart and must leave no seam between them.
        function test_cardInsideIsItsFill_data() {
            return [{ tag: "whole", offset: 0 }, { tag: "0.4", offset: 0.4 }, { tag: "0.5", offset: 0.5 },
                    { tag: "0.73", offset: 0.73 }]
        }
        function test_cardInsideIsItsFill(data) {
            const w = 240, h = 131
            const one = createTemporaryObject(shadowBox, top, { card: true, fill: "#3050a0", offset: data.offset,
                                                                shapeWidth: w, shapeHeight: h })
            verify(one)
            waitForRendering(one)
            const a = grabImage(one)
            // Past the border, and past the rounded corners' reach (radius 16 × 2.15).
            const inset = 3, corner = 36
            const left = Math.ceil(30 + data.offset), topEdge = Math.ceil(30 + data.offset)
            let off = 0
            let where = ""
            for (let y = topEdge + inset; y < topEdge + h - inset - 1; ++y) {
                for (let x = left + inset; x < left + w - inset - 1; ++x) {
                    const nearX = x < left + corner || x > left + w - corner
                    const nearY = y < topEdge + corner || y > topEdge + h - corner
                    if (nearX && nearY)
                        continue
                    const p = a.pixel(x, y)
                    const d = Math.max(Math.abs(p.r * 255 - 0x30), Math.abs(p.g * 255 - 0x50), Math.abs(p.b * 255 - 0xa0))
                    if (d > 2 && off++ === 0)
                        where = x + "," + y + ": " + p
                }
            }
            compare(off, 0, "pixels off the fill, the first at " + where)
        }

        function test_badge_data() {
            return [
                { tag: "120", count: 120, text: "99+", kind: QelLayout.BadgeLabel },
                { tag: "99", count: 99, text: "99", kind: QelLayout.BadgeLabel },
                { tag: "none", count: 0, text: "", kind: QelLayout.BadgeNone },
            ]
        }
        function test_badge(data) {
            const b = createTemporaryObject(badgeComponent, top, { count: data.count })
            compare(b.face.kind, data.kind)
            if (data.kind === QelLayout.BadgeLabel) {
                verify(findChild(b, "badgeLabel").visible)
                compare(b.face.text, data.text)
            } else {
                verify(!findChild(b, "badgeLabel").visible)
            }
        }

        // Clearing the text of a text badge hides it, and a count shows again.
        function test_badgeWithClearedTextHides() {
            const b = createTemporaryObject(badgeComponent, top, { text: "新" })
            verify(findChild(b, "badgeLabel").visible)
            b.text = ""
            verify(!findChild(b, "badgeLabel").visible)
            b.count = 3
            verify(findChild(b, "badgeLabel").visible)
            compare(findChild(b, "badgeText").text, "3")
        }

        // A row hidden for a while (a list not yet loaded, a reused delegate) shows its leading
        // view again with it: the leading view's space must not latch shut.
        function test_leadingViewComesBackWithTheRow() {
            const row = createTemporaryObject(leadingRow, top)
            const icon = findChild(row, "leadingIcon")
            verify(row.hasLeading)
            row.visible = false
            row.visible = true
            verify(icon.visible)
            verify(row.hasLeading)
        }

        // A field in a spaced group is set off by 16-pixel gaps; dividers stay between rows.
        function test_groupSetsFieldsOffByGaps() {
            const g = createTemporaryObject(formGroup, top)
            const a = findChild(g, "rowA"), field = findChild(g, "field"), b = findChild(g, "rowB")
            waitForRendering(g)
            compare(field.y - (a.y + a.height), 16)
            compare(b.y - (field.y + field.height), 16)
            const kinds = g.separators.map(sep => sep.kind)
            compare(kinds, [QelLayout.SeparatorNone, QelLayout.SeparatorGap, QelLayout.SeparatorGap,
                            QelLayout.SeparatorDivider])
            // The divider above a row with a leading view starts at 72.
            compare(g.separators[3].start, 72)
            compare(g.separators[3].end, 16)
        }

        // A group inside something hidden (a page under the page pushed over it) keeps its
        // height: it shrank to nothing, and the list holding it went back to the top.
        function test_groupKeepsItsHeightWhileHidden() {
            const holder = createTemporaryObject(hiddenGroup, top)
            const g = findChild(holder, "group")
            waitForRendering(holder)
            const height = g.implicitHeight
            verify(height > 100)
            holder.visible = false
            wait(50)
            compare(g.implicitHeight, height)
            // A row hidden on its own still leaves it.
            holder.visible = true
            findChild(holder, "rowB").visible = false
            tryVerify(() => g.implicitHeight < height)
        }

        function test_groupListRowsFromQml() {
            const rows = createTemporaryObject(flatRows, top)
            const blocks = QelLayout.groupListRows(rows, false)
            compare(blocks.map(b => b.kind), [QelLayout.BlockSection, QelLayout.BlockPassThrough,
                                              QelLayout.BlockPassThrough])
            compare(blocks[0].items, [0, 1])
            compare(blocks[2].items, [3])
            const lazy = QelLayout.groupListRows(rows, true)
            compare(lazy.map(b => b.kind), [QelLayout.BlockCardRow, QelLayout.BlockCardRow,
                                            QelLayout.BlockPassThrough, QelLayout.BlockPassThrough])
            compare(lazy[1].index, 1)
            compare(lazy[1].count, 2)
        }

        // Kit views inside the hero draw the re-tinted ink; outside it, the theme's.
        function test_heroRetintsNestedViews() {
            const hero = createTemporaryObject(heroComponent, top)
            const caption = findChild(hero, "heroCaption")
            const inside = caption.color
            verify(Qt.colorEqual(inside, QelTheme.readableOnBrand(QelTheme.tokens.inkSecondary)), inside + "")
            verify(!Qt.colorEqual(inside, QelTheme.tokens.inkSecondary))
            caption.parent = top
            tryVerify(() => Qt.colorEqual(caption.color, QelTheme.tokens.inkSecondary))
        }

        function test_avatarInitialAndColours() {
            const a = createTemporaryObject(avatarComponent, top, { name: "  zoe", seed: -7 })
            compare(findChild(a, "avatarInitial").text, "Z")
            compare(a.pair.background, QelTheme.tokens.tonePairs[1].background)
            const blank = createTemporaryObject(avatarComponent, top, { name: " " })
            compare(findChild(blank, "avatarInitial").text, "?")
            // A picked picture's preview comes as a data URL (a 1x1 PNG here).
            const picked = createTemporaryObject(avatarComponent, top, { name: "zoe", image:
                "data:image;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==" })
            verify(picked.showsPicture)
            const broken = createTemporaryObject(avatarComponent, top, { name: "zoe", image: "data:image;base64,AAAA" })
            verify(!broken.showsPicture)
        }

        function test_groupAvatarRepeatsThirdMember() {
            const g = createTemporaryObject(groupComponent, top, {
                members: [{ name: "a", seed: 1 }, { name: "b", seed: 2 }, { name: "c", seed: 3 }] })
            compare(g.cells, [0, 1, 2, 2])
            compare(findChild(findChild(g, "groupCell3"), "cellInitial").text, "c")
            const none = createTemporaryObject(groupComponent, top, { members: [] })
            compare(none.cells.length, 0)
        }

        function test_secondToastReplacesFirst() {
            QelOverlays.showToast("first")
            QelOverlays.showToast("second")
            const text = findChild(host, "toastText")
            compare(text.text, "second")
            verify(QelOverlays.toastVisible)
            QelOverlays.dismissToast(QelOverlays.toastSerial)
            verify(!QelOverlays.toastVisible)
        }

        function test_dialogDismissedAnswersNothing() {
            const result = QelOverlays.showQelDialog([{ label: "OK", value: true, tone: "primary" }], "", "Sure?")
            let answered = false
            let answer = "unset"
            result.done.connect(v => { answered = true; answer = v })
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened })
            mouseClick(top, 5, 5) // the barrier
            tryVerify(() => answered)
            compare(answer, undefined)
        }

        Component {
            id: dialogContent
            Rectangle { objectName: "callerContent"; width: 120; height: 40; color: "teal" }
        }

        function test_dialogShowsCallerContent() {
            const result = QelOverlays.showQelDialog([{ label: "OK", value: 1 }], "T", "M", dialogContent)
            let answer = null
            result.done.connect(v => answer = v)
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened })
            const content = findChild(popup.contentItem, "callerContent")
            verify(content)
            const message = findChild(popup.contentItem, "dialogMessage")
            verify(message)
            tryVerify(() => content.mapToItem(popup.contentItem, 0, 0).y
                      >= message.mapToItem(popup.contentItem, 0, message.height).y + 16)
            const ok = findChild(popup.contentItem, "dialogAction0")
            tryVerify(() => ok.width > 0)
            mouseClick(ok, ok.width / 2, ok.height / 2)
            tryVerify(() => answer === 1)
        }

        // The dialog is glass, made opaque only when transparency is reduced.
        function test_dialogFillIsGlass() {
            const result = QelOverlays.showQelDialog([{ label: "OK", value: 1 }], "T", "M")
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened })
            const glass = findChild(popup.contentItem, "dialogGlass")
            verify(Qt.colorEqual(glass.fill, QelTheme.tokens.glass), glass.fill + "")
            verify(glass.fill.a < 1)
            QelTheme.reduceTransparency = true
            compare(glass.fill.a, 1)
            QelTheme.reduceTransparency = false
            let answered = false
            result.done.connect(() => answered = true)
            popup.close()
            tryVerify(() => answered)
        }

        function test_dialogActionAnswersItsValue() {
            const result = QelOverlays.showQelDialog([{ label: "No", value: false }, { label: "Yes", value: 42, tone: "danger" }], "T", "")
            let answer = null
            result.done.connect(v => answer = v)
            let popup = null
            tryVerify(() => { popup = findChild(host, "qelDialogPopup"); return popup && popup.opened })
            const yes = findChild(popup.contentItem, "dialogAction1")
            verify(yes)
            tryVerify(() => yes.width > 0)
            mouseClick(yes, yes.width / 2, yes.height / 2)
            tryVerify(() => answer === 42)
        }

        function test_barSizedToItsPillsLaysThemSideBySide() {
            const column = createTemporaryObject(sizedPills, top)
            const bar = column.children[0]
            tryVerify(() => bar.naturalWidth > 100)
            compare(bar.width, bar.naturalWidth)
            const pills = Array.from(bar.children).filter(c => c.objectName.startsWith("pill"))
            compare(pills.length, 3)
            for (let i = 1; i < pills.length; ++i)
                verify(pills[i].x >= pills[i - 1].x + pills[i - 1].width, "pill " + i + " overlaps the one before")
            verify(pills[0].width > 0)
            verify(findChild(column, "below").y >= bar.height && bar.height >= 36)
        }
    }
}
