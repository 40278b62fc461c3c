pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Screenshot

// The screenshot editor over the frozen desktop, in the runner's overlay: pick a window or
// drag a region, mark it, then "完成" (clipboard and conversation) or "保存" (a file).
FocusScope {
    id: page
    objectName: "screenshotPage"
    property ScreenshotSession session: null
    focus: true

    ScreenshotPageState {
        id: pageState
        session: page.session
        viewSize: Qt.size(page.width, page.height)
        devicePixelRatio: Screen.devicePixelRatio
        Component.onCompleted: start()
        onCloseRequested: {
            // Only the editor's own route: a page pushed over it stays.
            const view = page.StackView.view
            if (view && view.currentItem === page)
                Views.popPage()
        }
        onTextBoxOpened: textBox.forceActiveFocus()
        onPageFocusRequested: page.forceActiveFocus()
    }

    Component.onCompleted: page.forceActiveFocus()
    Keys.onPressed: event => { event.accepted = pageState.key(event.key, event.modifiers) }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    ShotCanvas {
        objectName: "screenshotCanvas"
        anchors.fill: parent
        editor: pageState
        accent: QelTheme.tokens.accent
    }

    MouseArea {
        objectName: "screenshotPointer"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        cursorShape: pageState.cursorShape
        onPressed: mouse => pageState.pointerDown(mouse.x, mouse.y, mouse.button)
        onPositionChanged: mouse => {
            if (pressed)
                pageState.pointerMove(mouse.x, mouse.y)
            else
                pageState.pointerHover(mouse.x, mouse.y)
        }
        onReleased: mouse => pageState.pointerUp(mouse.x, mouse.y)
        onCanceled: pageState.pointerCanceled()
    }

    ShotChip {
        objectName: "screenshotHint"
        visible: !pageState.hasSelection
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        text: L10n.pick("移动鼠标高亮窗口，单击选中或拖动框选；确认后完成截图，Esc 退出",
                        "Hover to highlight a window; click to select or drag an area. Confirm to finish, Esc to cancel")
    }

    ShotChip {
        id: sizeChip
        objectName: "screenshotSize"
        readonly property rect frame: pageState.hasSelection ? pageState.selection : pageState.hoverRect
        visible: pageState.hasSelection || pageState.hasHover
        text: pageState.sizeText(frame)
        x: pageState.place(width, height, frame, false).x
        y: pageState.place(width, height, frame, false).y
    }

    ShotToolbar {
        id: toolbar
        objectName: "screenshotToolbar"
        visible: pageState.toolbarShown
        editor: pageState
        x: pageState.place(width, height, pageState.selection, true).x
        y: pageState.place(width, height, pageState.selection, true).y
    }

    TextField {
        id: textBox
        objectName: "screenshotText"
        visible: pageState.textOpen
        x: pageState.textAnchor.x
        y: pageState.textAnchor.y
        width: pageState.textBoxWidth
        padding: 0
        topPadding: 0
        bottomPadding: 0
        leftPadding: 0
        rightPadding: 0
        color: pageState.color
        font.pixelSize: pageState.textSize
        font.weight: Font.Medium
        placeholderText: L10n.pick("输入文字", "Type text")
        placeholderTextColor: Qt.rgba(pageState.color.r, pageState.color.g, pageState.color.b, 0.5)
        text: pageState.text
        onTextEdited: pageState.text = text
        onAccepted: pageState.commitText()
        background: Rectangle {
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(pageState.color.r, pageState.color.g, pageState.color.b, 0.8)
        }
    }
}
