import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// Put once over the window's content, beside the kit's overlay host (which shows the dialogs,
// sheets and toasts): it shows what the app's prompts and navigator ask for beyond those —
// the prompt and text dialogs' content, the region sheet, the file chooser and full pages
// above everything else — and answers them.
Item {
    id: host
    anchors.fill: parent
    z: 800
    // Handed to content views while they are made (they copy it at once).
    property PromptDialogState pendingPrompt: null
    property DateTimeDialogState pendingDateTime: null
    property string pendingText
    property var pages: []
    readonly property alias pageStack: stack
    // A page covers what the window shows beneath; that content is disabled meanwhile, or the
    // tap handlers of its rows, which see every press under the pointer, would act on taps
    // meant for the page.
    readonly property bool covering: stack.depth > 0
    // PageTransition's values.
    readonly property int fromAbove: 1
    readonly property int immediate: 2
    readonly property int fade: 3

    Component.onDestruction: UiBridge.hostAttached = false

    // The stack's own transitions, for every page that does not slide down from above.
    property var standardTransitions: null
    Component.onCompleted: {
        standardTransitions = { pushEnter: stack.pushEnter, pushExit: stack.pushExit,
                                popEnter: stack.popEnter, popExit: stack.popExit }
        UiBridge.hostAttached = true
    }
    // A page that slides down from above the window covers what lies beneath, which stays.
    // Plain animations, not animators: under the software scene graph an animator in a stack's
    // transition never writes its end value, which left a faded-in page at opacity 0.
    Transition {
        id: fromAboveEnter
        NumberAnimation { property: "y"; from: -stack.height; to: 0; duration: QelTheme.motion.duration(280); easing.type: Easing.OutCubic }
    }
    Transition {
        id: fromAboveExit
        NumberAnimation { property: "y"; from: 0; to: -stack.height; duration: QelTheme.motion.duration(220); easing.type: Easing.InCubic }
    }
    // A search page fades in over the page it searches, which stays.
    Transition {
        id: fadeEnter
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: QelTheme.motion.duration(150) }
    }
    Transition {
        id: fadeExit
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: QelTheme.motion.duration(200) }
    }
    Transition { id: stayInPlace }
    function useTransitions(transition) {
        const standard = host.standardTransitions
        const above = transition === host.fromAbove
        const fade = transition === host.fade
        stack.pushEnter = above ? fromAboveEnter : fade ? fadeEnter : standard.pushEnter
        stack.pushExit = above || fade ? stayInPlace : standard.pushExit
        stack.popEnter = above || fade ? stayInPlace : standard.popEnter
        stack.popExit = above ? fromAboveExit : fade ? fadeExit : standard.popExit
    }

    StackView {
        id: stack
        objectName: "rootPages"
        anchors.fill: parent
        // Also while the last page slides away.
        visible: depth > 0 || busy
        focus: depth > 0
        // A page that is in the middle of its work (a chat-history transfer) refuses to go.
        Keys.onEscapePressed: {
            const top = host.pages.length > 0 ? host.pages[host.pages.length - 1].item : null
            if (!top || top.refusesBack !== true)
                host.popPage(undefined)
        }
    }

    function popPage(value) {
        if (pages.length === 0)
            return
        const top = pages[pages.length - 1]
        pages = pages.slice(0, pages.length - 1)
        useTransitions(top.transition)
        if (stack.depth > 1 && top.transition === host.immediate)
            stack.pop(null, StackView.Immediate)
        else if (stack.depth > 1)
            stack.pop()
        else
            stack.clear(top.transition === host.fromAbove ? StackView.PopTransition : StackView.Immediate)
        top.result.finish(value)
    }

    // A page that closed itself through its StackView (as the policy documents do) is answered
    // like one popped here.
    Connections {
        target: stack
        function onDepthChanged() {
            while (host.pages.length > stack.depth) {
                const top = host.pages[host.pages.length - 1]
                host.pages = host.pages.slice(0, host.pages.length - 1)
                top.result.finish(undefined)
            }
        }
    }

    Connections {
        target: UiBridge
        function onPageRequested(result, page, properties, owned, transition, replaceTop) {
            host.useTransitions(transition)
            const replaced = replaceTop && host.pages.length > 0 ? host.pages[host.pages.length - 1] : null
            const operation = transition === host.immediate ? StackView.Immediate : StackView.ReplaceTransition
            const item = replaced ? stack.replace(page, properties, operation)
                       : transition === host.immediate ? stack.push(page, properties, StackView.Immediate)
                                                       : stack.push(page, properties)
            UiBridge.adopt(owned, item)
            if (!item) {
                result.finish(undefined)
                return
            }
            const kept = replaced ? host.pages.slice(0, host.pages.length - 1) : host.pages
            host.pages = kept.concat([{ item: item, result: result, transition: transition }])
            if (replaced)
                replaced.result.finish(undefined)
        }
        function onPopRequested(value) { host.popPage(value) }
        function onPopAllRequested() {
            // At once, also while a page is still sliding in: a session that ended leaves
            // nothing of its pages on screen.
            const open = host.pages
            host.pages = []
            stack.clear(StackView.Immediate)
            for (let i = open.length - 1; i >= 0; --i)
                open[i].result.finish(undefined)
        }
        function onTextDialogRequested(result, actions, title, message, text, dismissible) {
            host.pendingText = text
            const inner = QelOverlays.showQelDialog(actions, title, message, selectableText, dismissible)
            host.pendingText = ""
            inner.done.connect(v => result.finish(v))
        }
        function onPromptRequested(result, state) {
            host.pendingPrompt = state
            const inner = QelOverlays.showQelDialog(state.actions, state.title, "", promptContent)
            host.pendingPrompt = null
            inner.done.connect(v => result.finish(v))
        }
        function onDateTimeRequested(result, state) {
            host.pendingDateTime = state
            const inner = QelOverlays.showQelDialog(state.actions, state.title, "", dateTimeContent)
            host.pendingDateTime = null
            inner.done.connect(v => result.finish(v))
        }
        function onRegionPickerRequested(result, state) {
            const inner = QelOverlays.showQelSheet(regionPicker, { maxWidth: 760, state: state })
            inner.done.connect(v => result.finish(v === true))
        }
        function onForwardSheetRequested(result, state) {
            const inner = QelOverlays.showQelSheet(forwardSheet, { state: state })
            inner.done.connect(v => result.finish(v === true))
        }
        function onPaySheetRequested(result, state) {
            const inner = QelOverlays.showQelSheet(paySheet, { maxWidth: 480, showDragHandle: false, state: state })
            inner.done.connect(v => result.finish(v))
        }
        function onFileChooserRequested(result, mode, title, filters, suggestedName) {
            const dialog = fileDialog.createObject(host, { answer: result, title: title, nameFilters: filters,
                fileMode: mode === 2 ? FileDialog.SaveFile : mode === 1 ? FileDialog.OpenFiles : FileDialog.OpenFile })
            if (mode === 2 && suggestedName)
                dialog.selectedFile = "file:" + suggestedName
            dialog.open()
        }
    }

    Component {
        id: selectableText
        Flickable {
            id: flick
            objectName: "dialogSelectableText"
            property string text
            Component.onCompleted: text = host.pendingText
            width: parent ? parent.width : 276
            height: Math.min(body.implicitHeight, host.height / 2)
            contentHeight: body.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            TextEdit {
                id: body
                width: flick.width
                text: flick.text
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: QelTheme.text.bodyLarge.size
                color: QelTheme.tokens.ink
                selectionColor: QelTheme.comp.selection
            }
        }
    }

    Component {
        id: promptContent
        PromptField {
            width: parent ? parent.width : 276
            Component.onCompleted: state = host.pendingPrompt
        }
    }

    Component {
        id: dateTimeContent
        DateTimeField {
            width: parent ? parent.width : 276
            Component.onCompleted: state = host.pendingDateTime
        }
    }

    Component {
        id: forwardSheet
        ForwardSheet {}
    }

    Component {
        id: paySheet
        PaySheet {}
    }

    Component {
        id: regionPicker
        RegionPicker {}
    }

    Component {
        id: fileDialog
        FileDialog {
            id: chooser
            objectName: "fileChooser"
            property var answer
            onAccepted: { answer.finish(selectedFiles); destroy() }
            onRejected: { answer.finish([]); destroy() }
            Connections {
                target: QelOverlays
                function onDismissAllRequested() { chooser.close(); chooser.answer.finish([]); chooser.destroy() }
            }
        }
    }
}
