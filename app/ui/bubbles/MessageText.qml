pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// A text message's body: selectable, its phone numbers underlined and tappable. The body is
// never read as markup: the rich text is built from escaped runs.
TextEdit {
    id: view
    property bubbleContent content
    property real maxWidth: 400
    property bool canForward
    property bool canQuote
    signal menu(point at)
    signal forwardText(string text)
    signal quoteText(string text)

    objectName: "messageText"
    readOnly: true
    selectByMouse: true
    persistentSelection: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    width: Math.min(maxWidth, implicitWidth)
    text: textState.richText
    font.pixelSize: 17
    font.letterSpacing: 0
    color: content.mine ? QelTheme.tokens.onAccent : QelTheme.tokens.ink
    selectionColor: content.mine ? Qt.rgba(1, 1, 1, 0.35)
                                 : Qt.rgba(QelTheme.scheme.primary.r, QelTheme.scheme.primary.g, QelTheme.scheme.primary.b, 0.25)
    selectedTextColor: color

    MessageTextState {
        id: textState
        text: view.content.body
        mine: view.content.mine
        dark: QelTheme.dark
        messageId: view.content.messageId
        onNumberMenu: (number, canDial) => {
            numberMenu.number = number
            numberMenu.canDial = canDial
            numberMenu.popup()
        }
        onSelectAllRequested: {
            view.forceActiveFocus()
            view.selectAll()
            toolbar.popup()
        }
    }

    onLinkActivated: (link) => {
        if (view.selectedText.length > 0)
            view.deselect()
        textState.tapNumber(link)
    }
    HoverHandler {
        cursorShape: view.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
    // Every press starts a new gesture: the message actions may open once more.
    TapHandler {
        id: press
        gesturePolicy: TapHandler.DragThreshold
        onPressedChanged: if (press.pressed) textState.pointerDown()
        onLongPressed: view.contextMenu(press.point.position)
    }
    TapHandler {
        objectName: "secondaryTap"
        id: secondary
        acceptedButtons: Qt.RightButton
        onPressedChanged: if (secondary.pressed) textState.pointerDown()
        onTapped: (eventPoint) => view.contextMenu(eventPoint.position)
    }

    function contextMenu(position) {
        const choice = textState.menuFor(view.selectedText)
        if (choice === MessageTextState.SelectionToolbar) {
            toolbar.x = position.x
            toolbar.y = position.y
            toolbar.open()
        } else if (choice === MessageTextState.MessageActions) {
            view.menu(view.mapToGlobal(position.x, position.y))
        }
    }

    Menu {
        id: toolbar
        objectName: "selectionToolbar"
        MenuItem {
            objectName: "copyItem"
            text: L10n.pick("复制", "Copy")
            onTriggered: { const t = view.selectedText; view.deselect(); textState.copy(t) }
        }
        MenuItem {
            objectName: "selectAllItem"
            visible: textState.offersSelectAll(view.selectedText)
            height: visible ? implicitHeight : 0
            text: L10n.pick("全选", "Select all")
            onTriggered: view.selectAll()
        }
        MenuItem {
            objectName: "forwardItem"
            visible: view.canForward
            height: visible ? implicitHeight : 0
            text: L10n.pick("转发", "Forward")
            onTriggered: { const t = view.selectedText; view.deselect(); view.forwardText(t) }
        }
        MenuItem {
            objectName: "quoteItem"
            visible: view.canQuote
            height: visible ? implicitHeight : 0
            text: L10n.pick("引用", "Quote")
            onTriggered: { const t = view.selectedText; view.deselect(); view.quoteText(t) }
        }
    }
    Menu {
        id: numberMenu
        objectName: "numberMenu"
        property string number
        property bool canDial
        MenuItem {
            visible: numberMenu.canDial
            height: visible ? 48 : 0
            text: L10n.pick("呼叫", "Call")
            onTriggered: textState.numberChosen(numberMenu.number, "call")
        }
        MenuItem {
            height: 48
            text: L10n.pick("复制号码", "Copy number")
            onTriggered: textState.numberChosen(numberMenu.number, "copy")
        }
    }
}
