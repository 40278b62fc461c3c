pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n

// A chooser sheet of qualities (label over description, a check for the current one) with a
// Cancel row, at most 560 wide. Ends with `chosen(value)` or `cancelled()`.
Popup {
    id: root
    objectName: "qualitySheet"
    property string title
    // Each with value, label, description and current.
    property var options: []
    signal chosen(int value)
    signal cancelled()
    property bool picked: false

    parent: Overlay.overlay
    modal: true
    padding: 0
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: picked = false
    onClosed: if (!picked) cancelled()
    background: Rectangle { color: QelTheme.scheme.surface; radius: 16 }

    contentItem: Flickable {
        implicitHeight: Math.min(sheet.implicitHeight, (root.parent ? root.parent.height : 600) - 48)
        contentHeight: sheet.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: sheet
            width: root.width
            Item {
                width: parent.width
                height: heading.implicitHeight + 28
                Text {
                    id: heading
                    x: 24
                    y: 16
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    text: root.title
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.inkSecondary
                }
            }
            Repeater {
                model: root.options
                Column {
                    id: option
                    required property var modelData
                    width: sheet.width
                    Rectangle { width: parent.width; height: 0.5; color: QelTheme.scheme.outlineVariant }
                    Item {
                        objectName: "qualityOption_" + option.modelData.value
                        width: parent.width
                        height: texts.implicitHeight + 24
                        Column {
                            id: texts
                            x: 24
                            y: 12
                            width: parent.width - 24 - 16 - 32
                            spacing: 2
                            Text {
                                width: parent.width
                                text: option.modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodyLarge.size
                                font.weight: option.modelData.current ? Font.DemiBold : Font.Normal
                                color: option.modelData.current ? QelTheme.scheme.primary : QelTheme.tokens.ink
                            }
                            Text {
                                width: parent.width
                                text: option.modelData.description
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                lineHeight: 1.4
                                font.pixelSize: QelTheme.text.bodySmall.size
                                color: Design.tones.inkSecondary
                            }
                        }
                        Text {
                            x: parent.width - 16 - 32
                            width: 32
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            visible: option.modelData.current
                            text: "✓"
                            textFormat: Text.PlainText
                            color: QelTheme.scheme.primary
                        }
                        // A mouse area, not a tap handler: the click must not reach the picture beneath.
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                root.picked = true
                                root.close()
                                root.chosen(option.modelData.value)
                            }
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 8; color: Design.tones.background }
            Item {
                objectName: "qualityCancel"
                width: parent.width
                height: 56
                Text {
                    anchors.centerIn: parent
                    text: L10n.pick("取消", "Cancel")
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
                MouseArea { anchors.fill: parent; onClicked: root.close() }
            }
        }
    }
}
