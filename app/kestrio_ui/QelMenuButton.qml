import QtQuick
import QtQuick.Controls
import Velmora.Kit

// An icon button opening a menu under it; choosing an entry plays the selection haptic, then
// reports the entry's value through `selected`.
ToolButton {
    id: root
    property string tooltip
    property string glyph
    property list<QelMenuEntry> items
    readonly property alias menu: menu
    signal selected(var value)

    implicitWidth: 40
    implicitHeight: 40
    ToolTip.visible: hovered && tooltip.length > 0 && !menu.visible
    ToolTip.text: tooltip
    Accessible.name: tooltip
    onClicked: menu.open()

    Text {
        anchors.centerIn: parent
        text: root.glyph
        textFormat: Text.PlainText
        font.pixelSize: 20
        color: QelTheme.tokens.ink
    }

    Menu {
        id: menu
        objectName: "menuButtonMenu"
        y: root.height + 6
        topPadding: 6
        bottomPadding: 6
        width: Math.max(204, Math.min(264, implicitWidth))
        background: Item {
            implicitWidth: 204
            QelShadow {
                anchors.fill: parent
                radius: 14
                shadows: QelTheme.tokens.menuShadow
            }
            QelShape {
                anchors.fill: parent
                radius: 14
                color: QelTheme.tokens.solid ? QelTheme.scheme.surface : QelTheme.tokens.menuFill
                borderColor: QelTheme.tokens.hairline
                borderWidth: 0.7
            }
        }
        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: QelTheme.motion.duration(140); easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: QelTheme.motion.duration(140); easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: QelTheme.motion.duration(95); easing.type: Easing.InCubic }
        }
        Instantiator {
            model: root.items
            delegate: MenuItem {
                id: entry
                required property int index
                required property QelMenuEntry modelData
                objectName: "menuEntry" + index
                text: modelData.divider ? "" : modelData.label
                enabled: modelData.enabled && !modelData.divider
                height: modelData.divider ? 9 : implicitHeight
                onTriggered: {
                    if (entry.modelData.divider)
                        return
                    QelTheme.hapticSelection(root)
                    root.selected(entry.modelData.value)
                }
                // A divider is a hairline between groups, never a choice.
                Rectangle {
                    visible: entry.modelData.divider
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    width: parent.width - 24
                    height: 0.7
                    color: QelTheme.tokens.hairline
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
