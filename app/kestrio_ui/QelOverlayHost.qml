import QtQuick
import QtQuick.Controls
import Velmora.Kit

// Put once over the window's content: shows the dialogs, sheets and the toast that
// QelOverlays is asked for, and answers their results.
Item {
    id: host
    anchors.fill: parent
    z: 900
    Component.onCompleted: QelOverlays.hostAttached = true
    Component.onDestruction: QelOverlays.hostAttached = false

    Connections {
        target: QelOverlays
        function onDialogRequested(result, actions, title, message, content) {
            dialogComponent.createObject(host, { result: result, actions: actions, title: title, message: message,
                                                 body: content || null }).open()
        }
        function onActionSheetRequested(result, actions, cancelLabel, title) {
            actionSheetComponent.createObject(host, { result: result, actions: actions, cancelLabel: cancelLabel, title: title }).open()
        }
        function onSheetRequested(result, component, options) {
            sheetComponent.createObject(host, { result: result, body: component, options: options }).open()
        }
    }

    Component {
        id: dialogComponent
        Popup {
            id: popup
            objectName: "qelDialogPopup"
            property var result
            property var actions: []
            property string title
            property string message
            property Component body
            property var answer
            parent: Overlay.overlay
            modal: true
            dim: true
            padding: 0
            anchors.centerIn: parent
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            background: Item {}
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.36) }
            enter: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: (QelTheme.reduceMotion ? 0 : QelTheme.motionDuration(240)) }
                NumberAnimation { property: "scale"; from: 0.92; to: 1; duration: (QelTheme.reduceMotion ? 0 : QelTheme.motionDuration(240)); easing.type: Easing.OutBack }
            }
            exit: Transition {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: (QelTheme.reduceMotion ? 0 : QelTheme.motionDuration(240)) }
                NumberAnimation { property: "scale"; from: 1; to: 0.92; duration: (QelTheme.reduceMotion ? 0 : QelTheme.motionDuration(240)); easing.type: Easing.InCubic }
            }
            width: Math.min(324, host.width - 72)
            contentItem: QelDialog {
                id: dialogView
                maxHeight: host.height - 48 // 24 from the top and the bottom
                Component.onCompleted: if (popup.body) popup.body.createObject(dialogView.contentArea)
                title: popup.title
                message: popup.message
                actions: popup.actions
                onChosen: index => { popup.answer = popup.actions[index].value; popup.close() }
            }
            onClosed: { if (result) result.finish(answer); destroy() }
        }
    }

    Component {
        id: actionSheetComponent
        Drawer {
            id: sheet
            objectName: "qelActionSheet"
            property var result
            property var actions: []
            property string cancelLabel
            property string title
            property var answer
            edge: Qt.BottomEdge
            width: host.width
            height: Math.min(panels.implicitHeight + 10, host.height * 0.9)
            topPadding: 0
            background: Item {}
            function pick(value) { QelTheme.hapticSelection(null); answer = value; close() }
            Column {
                id: panels
                width: Math.min(540, host.width) - 20
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                QelGlass {
                    width: parent.width
                    height: first.implicitHeight
                    blur: 28; radius: 18
                    shadows: QelTheme.tokens.overlayShadow
                    Column {
                        id: first
                        width: parent.width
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
                                required property int index
                                required property var modelData
                                width: first.width
                                Rectangle {
                                    width: parent.width; height: 0.5
                                    visible: index > 0 || sheet.title.length > 0
                                    color: QelTheme.comp.divider
                                }
                                Item {
                                    objectName: "sheetAction" + index
                                    width: parent.width
                                    height: Math.max(54, rowText.implicitHeight + 24)
                                    Text {
                                        id: rowText
                                        anchors.centerIn: parent
                                        text: modelData.label + (modelData.selected ? "  ✓" : "")
                                        textFormat: Text.PlainText
                                        font.pixelSize: QelTheme.text.bodyLarge.size
                                        font.weight: modelData.selected ? Font.DemiBold : Font.Medium
                                        color: modelData.destructive ? QelTheme.scheme.error
                                             : modelData.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
                                    }
                                    TapHandler { onTapped: sheet.pick(modelData.value) }
                                }
                            }
                        }
                    }
                }
                QelGlass {
                    objectName: "sheetCancel"
                    width: parent.width
                    height: 54
                    blur: 28; radius: 18
                    color: QelTheme.tokens.dark ? "#EB242532" : "#F2FFFFFF"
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
            onClosed: { if (result) result.finish(answer); destroy() }
        }
    }

    Component {
        id: sheetComponent
        Drawer {
            id: sheet
            objectName: "qelSheet"
            property var result
            property var body
            property var options: ({})
            property var answer
            edge: Qt.BottomEdge
            width: Math.min(options.maxWidth || 540, host.width)
            x: (host.width - width) / 2
            height: Math.min(loader.implicitHeight + topPadding + 16,
                             host.height * (options.maxHeightFactor || 0.9))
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
            // The content closes the sheet with a value by calling sheet.finish(value).
            function finish(value) { answer = value; close() }
            Loader {
                id: loader
                width: parent.width
                sourceComponent: sheet.body
                onLoaded: if (item.hasOwnProperty("sheet")) item.sheet = sheet
            }
            onClosed: { if (result) result.finish(answer); destroy() }
        }
    }

    QelToast {}
}
