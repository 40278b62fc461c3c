import QtQuick
import QtQuick.Controls
import Velmora.Kit

// Put once over the window's content: shows the dialogs, sheets and the toast that
// QelOverlays is asked for, and answers their results. Their haptics follow the haptics scope
// this host sits in.
Item {
    id: host
    anchors.fill: parent
    z: 900
    // A dialog or sheet is up. What lies beneath is disabled meanwhile: Qt 6.4's modal popups
    // let a row's TapHandler beneath see the press too, so a tap on a dialog's button also
    // opened the row under it.
    property int shownOverlays: 0
    readonly property bool covering: shownOverlays > 0
    Component.onCompleted: QelOverlays.hostAttached = true
    Component.onDestruction: QelOverlays.hostAttached = false

    // Answers dismissed at once and closes without waiting for the exit animation.
    function dismiss(overlay) {
        overlay.answer = undefined
        if (overlay.result)
            overlay.result.finish(undefined)
        overlay.exit = null
        overlay.close()
    }

    Connections {
        target: QelOverlays
        function onDialogRequested(result, actions, title, message, content, dismissible) {
            dialogComponent.createObject(host, { result: result, actions: actions, title: title, message: message,
                                                 body: content || null, dismissible: dismissible })
        }
        function onActionSheetRequested(result, actions, cancelLabel, title) {
            actionSheetComponent.createObject(host, { result: result, actions: actions, cancelLabel: cancelLabel,
                                                      title: title })
        }
        function onSheetRequested(result, component, options) {
            sheetComponent.createObject(host, { result: result, body: component, options: options })
        }
        function onColorPickerRequested(result, initial, labels) {
            sheetComponent.createObject(host, { result: result, body: colorPickerComponent,
                                                options: { initial: initial, labels: labels } })
        }
    }

    Component {
        id: colorPickerComponent
        QelColorPickerSheet {}
    }

    Component {
        id: dialogComponent
        Popup {
            id: popup
            objectName: "qelDialogPopup"
            property QelOverlayResult result
            property var actions: []
            property string title
            property string message
            property Component body
            property var answer
            property bool dismissible: true
            parent: Overlay.overlay
            modal: true
            dim: true
            padding: 0
            anchors.centerIn: parent
            closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
            background: Item {}
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.36) }
            enter: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: QelTheme.motion.duration(240) }
                NumberAnimation { property: "scale"; from: 0.92; to: 1; duration: QelTheme.motion.duration(240); easing.type: Easing.OutBack }
            }
            exit: Transition {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: QelTheme.motion.duration(240) }
                NumberAnimation { property: "scale"; from: 1; to: 0.92; duration: QelTheme.motion.duration(240); easing.type: Easing.InCubic }
            }
            width: Math.min(324, host.width - 72)
            contentItem: QelDialog {
                id: dialogView
                maxHeight: host.height - 48 // 24 from the top and the bottom
                hapticsItem: host
                Component.onCompleted: if (popup.body) popup.body.createObject(dialogView.contentArea)
                title: popup.title
                message: popup.message
                actions: popup.actions
                onChosen: index => { popup.answer = popup.actions[index].value; popup.close() }
            }
            Component.onCompleted: { host.shownOverlays++; open() }
            Component.onDestruction: host.shownOverlays--
            onClosed: { if (result) result.finish(answer); destroy() }
            Connections {
                target: QelOverlays
                function onDismissAllRequested() { host.dismiss(popup) }
            }
        }
    }

    Component {
        id: actionSheetComponent
        Drawer {
            id: sheet
            objectName: "qelActionSheet"
            property QelOverlayResult result
            property var actions: []
            property string cancelLabel
            property string title
            property var answer
            // 10 above the bottom edge; the first panel gives way so the cancel panel always shows.
            readonly property real room: host.height - 10 - 10
            edge: Qt.BottomEdge
            width: host.width
            height: Math.min(firstPanel.implicitHeight + 8 + cancelPanel.height + 10, room)
            topPadding: 0
            bottomPadding: 10
            background: Item {}
            function pick(value) { QelTheme.hapticSelection(host); answer = value; close() }
            Column {
                id: panels
                width: Math.min(540, host.width) - 20
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                QelGlass {
                    id: firstPanel
                    objectName: "sheetActions"
                    width: parent.width
                    implicitHeight: first.implicitHeight
                    height: Math.min(implicitHeight, sheet.room - 8 - cancelPanel.height - 10)
                    blur: 28; radius: 18
                    shadows: QelTheme.tokens.overlayShadow
                    Flickable {
                        id: firstScroll
                        objectName: "sheetActionsScroll"
                        anchors.fill: parent
                        contentHeight: first.implicitHeight
                        interactive: contentHeight > height
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        Column {
                            id: first
                            width: firstScroll.width
                            Text {
                                visible: sheet.title.length > 0
                                width: parent.width
                                padding: 14; leftPadding: 24; rightPadding: 24
                                text: sheet.title
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                lineHeight: 1.45
                                font.pixelSize: QelTheme.text.bodyMedium.size
                                color: QelTheme.tokens.inkSecondary
                            }
                            Repeater {
                                model: sheet.actions
                                Column {
                                    id: actionRow
                                    required property int index
                                    required property var modelData
                                    width: first.width
                                    Rectangle {
                                        width: parent.width; height: 0.5
                                        visible: actionRow.index > 0 || sheet.title.length > 0
                                        color: QelTheme.comp.divider
                                    }
                                    Item {
                                        objectName: "sheetAction" + actionRow.index
                                        width: parent.width
                                        height: Math.max(54, rowText.implicitHeight + 24)
                                        Text {
                                            id: rowText
                                            anchors.centerIn: parent
                                            width: Math.min(implicitWidth, parent.width - 48)
                                            text: actionRow.modelData.label + (actionRow.modelData.selected ? "  ✓" : "")
                                            textFormat: Text.PlainText
                                            horizontalAlignment: Text.AlignHCenter
                                            wrapMode: Text.Wrap
                                            font.pixelSize: QelTheme.text.bodyLarge.size
                                            font.weight: actionRow.modelData.selected ? Font.DemiBold : Font.Medium
                                            color: actionRow.modelData.destructive ? QelTheme.scheme.error
                                                 : actionRow.modelData.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
                                        }
                                        // Exclusive from the press on: the tap must not also reach a row
                                        // under the sheet once it has closed.
                                        TapHandler {
                                            gesturePolicy: TapHandler.ReleaseWithinBounds
                                            onTapped: sheet.pick(actionRow.modelData.value)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                QelGlass {
                    id: cancelPanel
                    objectName: "sheetCancel"
                    width: parent.width
                    height: 54
                    blur: 28; radius: 18
                    color: QelTheme.tokens.sheetCancelFill
                    shadows: QelTheme.tokens.overlayShadow
                    Text {
                        anchors.centerIn: parent
                        text: sheet.cancelLabel
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        font.weight: Font.DemiBold
                        color: QelTheme.tokens.ink
                    }
                    TapHandler { onTapped: sheet.pick(undefined) }
                }
            }
            Component.onCompleted: { host.shownOverlays++; open() }
            Component.onDestruction: host.shownOverlays--
            onClosed: { if (result) result.finish(answer); destroy() }
            Connections {
                target: QelOverlays
                function onDismissAllRequested() { host.dismiss(sheet) }
            }
        }
    }

    Component {
        id: sheetComponent
        Drawer {
            id: sheet
            objectName: "qelSheet"
            property QelOverlayResult result
            property Component body
            property var options: ({})
            property var answer
            // The content's height is capped at this share of the window; taller content scrolls.
            readonly property real cap: host.height * (options.maxHeightFactor || 0.9)
            edge: Qt.BottomEdge
            width: Math.min(options.maxWidth || 540, host.width)
            x: (host.width - width) / 2
            height: Math.min(loader.implicitHeight, cap) + topPadding + 16
            // A bottom drawer dims only its own column; the barrier covers the whole window.
            Overlay.modal: Item {
                Rectangle {
                    x: -parent.x
                    y: -parent.y
                    width: host.Window.width
                    height: host.Window.height
                    color: Qt.rgba(0, 0, 0, 0.36)
                }
            }
            background: QelShape {
                radius: 18
                topOnly: true
                color: QelTheme.comp.sheetFill
                Rectangle {
                    visible: sheet.options.showDragHandle !== false
                    width: 32; height: 4; radius: 2; y: 10
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: QelTheme.comp.sheetHandle
                }
            }
            // The content closes the sheet with a value by calling sheet.finish(value), or
            // result.finish(value) when it holds the result.
            function finish(value) { answer = value; close() }
            Connections {
                target: sheet.result
                function onDone(value) { sheet.answer = value; sheet.close() }
            }
            Flickable {
                id: scroller
                objectName: "qelSheetScroll"
                width: parent.width
                height: Math.min(loader.implicitHeight, sheet.cap)
                contentHeight: loader.implicitHeight
                interactive: sheet.options.scrollable === true || contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Loader {
                    id: loader
                    width: scroller.width
                    sourceComponent: sheet.body
                    onLoaded: {
                        if (item.hasOwnProperty("sheet"))
                            item.sheet = sheet
                        if (item.hasOwnProperty("options"))
                            item.options = sheet.options
                        if (item.hasOwnProperty("result"))
                            item.result = sheet.result
                    }
                }
            }
            Component.onCompleted: { host.shownOverlays++; open() }
            Component.onDestruction: host.shownOverlays--
            onClosed: { if (result && !result.finished) result.finish(answer); destroy() }
            Connections {
                target: QelOverlays
                function onDismissAllRequested() { host.dismiss(sheet) }
            }
        }
    }

    QelToast {}
}
