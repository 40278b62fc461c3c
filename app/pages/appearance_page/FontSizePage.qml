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

    // A sample message drawn by the conversation's own row; the product mark stands beside
    // the incoming ones.
    component PreviewMessage: MessageRow {
        id: message
        required property int sampleIndex
        objectName: "fontPreview-" + message.sampleIndex
        width: parent ? parent.width : 360
        listWidth: width
        content: pageState.samples[message.sampleIndex - 1]
        avatarName: message.mine ? pageState.userName : ""
        avatarSeed: message.mine ? pageState.userId : 0
        avatarUrl: message.mine ? pageState.userAvatar : ""
        BrandMark {
            visible: !message.mine
            x: 12
            y: 5
            size: 38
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
            PreviewMessage { sampleIndex: 1 }
            PreviewMessage { sampleIndex: 2 }
            PreviewMessage { sampleIndex: 3 }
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
