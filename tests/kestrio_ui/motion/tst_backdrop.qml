import QtQuick
import QtTest
import Velmora.Kit

Item {
    id: top
    width: 600
    height: 600

    // One-pixel checkerboard: any blur or resampling would mix neighbouring colours.
    component Checker: Grid {
        property color a: "#FFFF0000"
        property color b: "#FF0000FF"
        columns: 16
        Repeater {
            model: 16 * 16
            Rectangle {
                required property int index
                width: 1; height: 1
                color: (index + Math.floor(index / 16)) % 2 ? parent.a : parent.b
            }
        }
    }

    Component {
        id: blurComponent
        QelBackdropBlur { Checker {} }
    }
    Component {
        id: glassOverComponent
        Item {
            property alias glass: g
            property alias backdrop: back
            width: 40; height: 40
            Rectangle { id: back; anchors.fill: parent; color: "#FFFF0000" }
            Checker { x: 12; y: 12; visible: !back.visible }
            QelGlass {
                id: g
                anchors.fill: parent
                blur: 28
                radius: 4
            }
        }
    }
    Component {
        id: ambientComponent
        QelAmbientBackground {
            property alias area: mouse
            width: 400; height: 400
            MouseArea { id: mouse; property int clicks: 0; anchors.fill: parent; onClicked: clicks++ }
        }
    }

    TestCase {
        name: "Backdrop"
        when: windowShown

        // Still frames: theme changes apply at once instead of cross-fading.
        function init() { QelTheme.reduceMotion = true }
        function cleanup() {
            QelTheme.reduceTransparency = false
            QelTheme.themeMode = QelTheme.Light
            QelTheme.reduceMotion = false
        }

        function sameColour(a, b) { return Qt.colorEqual(a, b) }

        function test_backdropBlurReturnsItsChildUnchanged() {
            const b = createTemporaryObject(blurComponent, top, { x: 10, y: 10 })
            compare(b.implicitWidth, 16)
            compare(b.implicitHeight, 16)
            const img = grabImage(b)
            for (let y = 0; y < 16; y += 5) {
                for (let x = 0; x < 16; ++x)
                    verify(sameColour(img.pixel(x, y), (x + y) % 2 ? "#FFFF0000" : "#FF0000FF"),
                           "pixel " + x + "," + y + " is " + img.pixel(x, y))
            }
        }

        // Blur values are accepted but nothing is blurred: the checkerboard stays sharp
        // through a translucent glass.
        function test_glassDoesNotBlurWhatIsBehind() {
            const o = createTemporaryObject(glassOverComponent, top, { x: 100, y: 10 })
            o.backdrop.visible = false
            verify(o.glass.fill.a < 1)
            const img = grabImage(o)
            verify(!sameColour(img.pixel(20, 20), img.pixel(21, 20)))
            verify(sameColour(img.pixel(20, 20), img.pixel(22, 20)))
        }

        function test_glassFill_data() {
            return [
                { tag: "translucent", solid: false, colour: "#80FF8000", opaque: false },
                { tag: "translucent, solid tokens", solid: true, colour: "#80FF8000", opaque: true },
                { tag: "opaque, solid tokens", solid: true, colour: "#FF123456", opaque: true },
                { tag: "default glass, solid tokens", solid: true, colour: undefined, opaque: true },
            ]
        }
        function test_glassFill(data) {
            QelTheme.reduceTransparency = data.solid
            compare(QelTheme.tokens.solid, data.solid)
            const props = { x: 200, y: 10 }
            const onRed = createTemporaryObject(glassOverComponent, top, props)
            props.x = 260
            const onBlue = createTemporaryObject(glassOverComponent, top, props)
            onBlue.backdrop.color = "#FF0000FF"
            if (data.colour !== undefined) {
                onRed.glass.color = data.colour
                onBlue.glass.color = data.colour
            }
            const fill = onRed.glass.fill
            compare(fill.a === 1, data.opaque)
            if (data.colour !== undefined && Qt.color(data.colour).a === 1)
                verify(sameColour(fill, data.colour)) // an opaque fill is kept as it is
            else if (data.solid && data.colour !== undefined)
                verify(sameColour(fill, Qt.tint(QelTheme.scheme.surface, data.colour)))
            // What lies behind shows through only a translucent fill.
            const red = grabImage(onRed).pixel(20, 20)
            const blue = grabImage(onBlue).pixel(20, 20)
            compare(sameColour(red, blue), data.opaque, red + " vs " + blue)
        }

        function test_ambientGlowLiesInABandAtTheTop_data() {
            return [{ tag: "light", mode: QelTheme.Light }, { tag: "dark", mode: QelTheme.Dark }]
        }
        function test_ambientGlowLiesInABandAtTheTop(data) {
            QelTheme.themeMode = data.mode
            const a = createTemporaryObject(ambientComponent, top, { x: 0, y: 100 })
            const img = grabImage(a)
            const background = QelTheme.tokens.background
            verify(!sameColour(img.pixel(60, 2), background), "no glow at the top: " + img.pixel(60, 2))
            // The band is 260 high and starts 80 above the page: nothing of it below 180.
            verify(sameColour(img.pixel(60, 200), background), "glow below the band: " + img.pixel(60, 200))
            verify(sameColour(img.pixel(390, 390), background))
        }

        function test_ambientGlowLeavesTheContentTappable() {
            const a = createTemporaryObject(ambientComponent, top, { x: 0, y: 100 })
            mouseClick(a, 60, 10)
            compare(a.area.clicks, 1)
        }
    }
}
