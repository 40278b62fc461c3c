import QtQuick
import QtQuick.Controls
import QtTest
import Velmora.Kit

Item {
    width: 400
    height: 400

    Button { id: button; text: "OK" }
    Switch { id: toggle; y: 60; checked: true }
    TextField { id: field; y: 120; width: 200 }

    TestCase {
        name: "Style"
        when: windowShown

        // These check where a change lands; the cross-fade itself is tested in C++.
        function initTestCase() { QelTheme.reduceMotion = true }
        function cleanupTestCase() { QelTheme.reduceMotion = false }

        function cleanup() {
            QelTheme.seed = "#ff5658e8"
            QelTheme.bubble = undefined
            QelTheme.themeMode = QelTheme.Light
        }

        function test_buttonTakesAccentAndFollowsAppearance() {
            QelTheme.themeMode = QelTheme.Light
            compare(button.background.color, QelTheme.tokens.accent)
            compare(button.background.color, Qt.color("#ff5658e8"))
            verify(button.background.radius === 14)
            QelTheme.seed = "#ff07c160"
            // Green is too light for white text on white: the accent is the darkened seed.
            verify(!Qt.colorEqual(button.background.color, "#ff5658e8"))
            verify(Qt.colorEqual(button.background.color, QelTheme.tokens.accent))
            verify(QelTheme.contrastRatio(button.background.color, "white") >= 4.5)
            compare(button.contentItem.color, QelTheme.tokens.onAccent)
        }

        function test_bubbleRecoloursControls() {
            QelTheme.bubble = "#fff07c1e"
            tryVerify(() => Qt.colorEqual(toggle.indicator.color, QelTheme.tokens.accent))
            verify(Qt.colorEqual(QelTheme.scheme.primary, QelTheme.tokens.accent))
        }

        function test_darkModeSwitchesTokens() {
            QelTheme.themeMode = QelTheme.Dark
            verify(QelTheme.dark)
            compare(field.background.color, Qt.color("#ff21222e"))
            verify(Qt.colorEqual(button.background.color, QelTheme.tokens.accent))
            verify(QelTheme.contrastRatio(QelTheme.tokens.accent, "#ff191a22") >= 4.5)
        }
    }
}
