import QtQuick
import QtQuick.Controls
import QtTest
import Velmora.Kit

// Every control of the appearance block, found by its key, and the appearance it reports.
Item {
    id: scene
    width: 480
    height: 1300

    QelOverlayHost { id: host }

    QelAppearanceLabels {
        id: texts
        modeLabel: "Mode"; systemLabel: "System"; lightLabel: "Light"; darkLabel: "Dark"
        themeColorLabel: "Theme color"; customLabel: "Custom"; bubblesLabel: "Chat bubbles"
        followsThemeLabel: "Follows theme color"; accessibilityLabel: "Accessibility"
        colorVisionLabel: "Color-vision friendly"; standardLabel: "Standard"; redGreenLabel: "Red–green"
        blueYellowLabel: "Blue–yellow"; highContrastLabel: "High contrast"
        reduceTransparencyLabel: "Reduce transparency"; pureBlackLabel: "True black"; cancelLabel: "Cancel"
        pickerLabels: QelColorPickerLabels { applyLabel: "Apply"; cancelLabel: "Cancel"; hueLabel: "Hue" }
    }

    Component {
        id: sectionComponent
        QelAppearanceSection {
            width: scene.width
            labels: texts
            property var reported: []
            property var modes: []
            onChanged: a => reported.push(a)
            onThemeModePicked: m => modes.push(m)
        }
    }

    TestCase {
        name: "AppearanceSection"
        when: windowShown

        function init() { QelTheme.reduceMotion = true }
        function cleanup() {
            // A sheet still closing must not be taken for the next test's.
            tryVerify(() => !findChild(host, "qelSheet") && !findChild(host, "qelActionSheet"), 3000)
            QelTheme.reduceMotion = false
        }

        function section(appearance) {
            const s = createTemporaryObject(sectionComponent, scene)
            if (appearance !== undefined)
                s.appearance = appearance
            waitForRendering(s)
            return s
        }
        function tap(root, key) {
            const item = findChild(root, key)
            verify(item, key)
            verify(item.visible, key + " shown")
            mouseClick(item, item.width / 2, Math.min(item.height / 2, 20))
        }
        function same(a, b) {
            return Qt.colorEqual(a.seed, b.seed) && a.hasBubble === b.hasBubble
                && (!a.hasBubble || Qt.colorEqual(a.bubble, b.bubble))
                && a.highContrast === b.highContrast && a.pureBlack === b.pureBlack
                && a.colorVision === b.colorVision && a.reduceTransparency === b.reduceTransparency
        }
        function openedSheet(name) {
            let sheet = null
            tryVerify(() => { sheet = findChild(host, name); return sheet && sheet.opened }, 2000)
            return sheet
        }

        function test_modeCards_data() {
            return [{ tag: "system", mode: QelTheme.System }, { tag: "light", mode: QelTheme.Light },
                    { tag: "dark", mode: QelTheme.Dark }]
        }
        function test_modeCards(data) {
            const s = section()
            tap(s, "qel-mode-" + data.tag)
            compare(s.modes, [data.mode])
            compare(s.reported.length, 0)
        }

        function test_paletteSwatches_data() {
            return [["indigo", "#5658E8"], ["green", "#07C160"], ["ocean", "#1677FF"], ["teal", "#00A3A3"],
                    ["violet", "#8E5CF7"], ["rose", "#E8457A"], ["orange", "#F07C1E"], ["graphite", "#5B6472"]]
                .map(p => ({ tag: p[0], seed: p[1] }))
        }
        function test_paletteSwatches(data) {
            const s = section()
            const base = s.appearance.toggled("pure-black", true)
            s.appearance = base
            tap(s, "qel-palette-" + data.tag)
            compare(s.reported.length, 1)
            const got = s.reported[0]
            verify(Qt.colorEqual(got.seed, data.seed), got.seed + "")
            verify(same(got, base.withSeed(data.seed)))
            verify(got.pureBlack)
        }

        // The custom swatch opens the picker at the stored colour; Apply reports the picked seed.
        function test_customSwatchPicksASeed() {
            const s = section()
            s.customColor = "#FF2A9D8F"
            tap(s, "qel-palette-custom")
            const sheet = openedSheet("qelSheet")
            const hue = findChild(sheet.contentItem, "qel-picker-hue")
            verify(hue)
            // #2A9D8F: hue 172.7°, not the theme's indigo.
            verify(Math.abs(hue.value - 172.7) < 0.5, "starts at " + hue.value)
            mouseClick(hue, hue.width - 2, hue.height / 2) // to the right end: 360°
            const apply = findChild(sheet.contentItem, "qel-picker-apply")
            mouseClick(apply)
            tryVerify(() => s.reported.length === 1, 2000)
            const got = s.reported[0]
            verify(got.custom)
            // Hue 360 is red; saturation and tone stay those of #2A9D8F.
            verify(got.seed.r > got.seed.g && got.seed.r > got.seed.b, got.seed + "")
        }

        function test_cancelledPickerReportsNothing() {
            const s = section()
            tap(s, "qel-palette-custom")
            const sheet = openedSheet("qelSheet")
            mouseClick(findChild(sheet.contentItem, "qel-picker-cancel"))
            tryVerify(() => !findChild(host, "qelSheet"), 2000)
            wait(20)
            compare(s.reported.length, 0)
        }

        // Without a bubble colour the picker starts from the seed and Apply sets the bubble.
        function test_bubbleRowPicksABubble() {
            const s = section()
            verify(findChild(s, "bubbleFollows").visible)
            verify(!findChild(s, "bubbleClear").visible)
            tap(s, "qel-appearance-bubble")
            const sheet = openedSheet("qelSheet")
            mouseClick(findChild(sheet.contentItem, "qel-picker-apply"))
            tryVerify(() => s.reported.length === 1, 2000)
            const got = s.reported[0]
            verify(got.hasBubble)
            // Indigo sits inside every slider's range, so it comes back as it went in.
            verify(Qt.colorEqual(got.bubble, "#5658E8"), got.bubble + "")
            verify(Qt.colorEqual(got.seed, s.appearance.seed))
        }

        // Dismissing the bubble row's picker keeps the appearance as it was.
        function test_cancelledBubblePickerChangesNothing() {
            const s = section(QelTheme.appearance.withBubble("#FFE76F51"))
            tap(s, "qel-appearance-bubble")
            const sheet = openedSheet("qelSheet")
            mouseClick(findChild(sheet.contentItem, "qel-picker-cancel"))
            tryVerify(() => !findChild(host, "qelSheet"), 2000)
            wait(20)
            compare(s.reported.length, 0)
            verify(Qt.colorEqual(s.appearance.bubble, "#E76F51"))
        }

        function test_bubbleClearFollowsTheTheme() {
            const s = section(QelTheme.appearance.withBubble("#FFE76F51"))
            verify(!findChild(s, "bubbleFollows").visible)
            tap(s, "bubbleClear")
            compare(s.reported.length, 1)
            verify(!s.reported[0].hasBubble)
            // The picker of a set bubble starts from the bubble colour.
            tap(s, "qel-appearance-bubble")
            const sheet = openedSheet("qelSheet")
            mouseClick(findChild(sheet.contentItem, "qel-picker-apply"))
            tryVerify(() => s.reported.length === 2, 2000)
            verify(Qt.colorEqual(s.reported[1].bubble, "#E76F51"), s.reported[1].bubble + "")
        }

        function test_colorVisionRow() {
            const s = section()
            tap(s, "qel-appearance-color-vision")
            const sheet = openedSheet("qelActionSheet")
            mouseClick(findChild(sheet.contentItem, "sheetAction2"))
            tryVerify(() => s.reported.length === 1, 2000)
            compare(s.reported[0].colorVision, QelTheme.BlueYellow)
            verify(same(s.reported[0], s.appearance.withColorVision(QelTheme.BlueYellow)))
        }

        function test_switchRowsChangeOneField_data() {
            return [{ tag: "high-contrast", field: "highContrast" },
                    { tag: "reduce-transparency", field: "reduceTransparency" },
                    { tag: "pure-black", field: "pureBlack" }]
        }
        function test_switchRowsChangeOneField(data) {
            const base = QelTheme.appearance.withColorVision(QelTheme.RedGreen).withBubble("#FF123456")
            const s = section(base)
            tap(s, "qel-appearance-" + data.tag)
            compare(s.reported.length, 1)
            const got = s.reported[0]
            compare(got[data.field], true)
            verify(same(got, base.toggled(data.tag, true)))
            verify(!same(got, base))
        }

        function test_hintEndsTheBlockOnlyWhenGiven() {
            const s = section()
            verify(!findChild(s, "colorVisionHint").visible)
            texts.colorVisionHint = "Swaps the status colors."
            verify(findChild(s, "colorVisionHint").visible)
            texts.colorVisionHint = ""
        }
    }
}
