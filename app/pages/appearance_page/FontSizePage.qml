import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Design
import Velmora.Pages.Appearance

// Three chat messages as a preview above the font steps; the app scales all text by the step,
// so the preview changes size at once.
Page {
    id: page
    objectName: "fontSizePage"
    FontSizePageState { id: pageState }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("字体大小", "Font size")
        canGoBack: true
        onBack: Views.popPage()
    }

    // One text message in the delivered state, from the product or from the user.
    component PreviewMessage: Item {
        id: message
        property bool own: false
        property string text
        width: parent ? parent.width : 360
        implicitHeight: Math.max(38, bubble.height) + 16
        BrandMark {
            visible: !message.own
            x: 16
            y: 8
            size: 38
        }
        Avatar {
            visible: message.own
            x: message.width - 16 - 38
            y: 8
            size: 38
            name: pageState.userName
            seed: pageState.userId
            url: pageState.userAvatar
        }
        Rectangle {
            id: bubble
            readonly property real room: message.width - 2 * (16 + 38 + 10) - 40
            x: message.own ? message.width - 16 - 38 - 10 - width : 16 + 38 + 10
            y: 8
            width: Math.min(room, label.implicitWidth + 24)
            height: label.implicitHeight + 20
            radius: 14
            color: message.own ? QelTheme.scheme.primary : QelTheme.comp.cardFill
            Text {
                id: label
                x: 12
                y: 10
                width: bubble.room - 24
                text: message.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: QelTheme.text.bodyLarge.size
                color: message.own ? QelTheme.scheme.onPrimary : QelTheme.tokens.ink
            }
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.bottomMargin: panel.height
        contentHeight: preview.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: preview
            width: parent.width
            topPadding: 8
            PreviewMessage { text: L10n.pick("预览字体大小", "Preview the font size") }
            PreviewMessage {
                own: true
                text: L10n.pick("拖动下面的滑块，可设置字体大小", "Drag the slider below to set the font size")
            }
            PreviewMessage {
                text: L10n.pick("聊天、通讯录和设置里的字体大小以这里的设置为准，不受系统字号影响。",
                                "Your choice applies to text in chats, contacts and settings, independently of the system font size.")
            }
        }
    }

    // Stays in place while the preview scrolls.
    Rectangle {
        id: panel
        anchors.bottom: parent.bottom
        width: parent.width
        height: steps.height + 48
        color: QelTheme.scheme.surface
        Rectangle { width: parent.width; height: 0.5; color: QelTheme.tokens.hairline }
        FontSteps {
            id: steps
            x: 24
            y: 24
            width: parent.width - 48
            value: pageState.fontStep
            onChanged: step => pageState.setFontStep(step)
        }
    }
}
