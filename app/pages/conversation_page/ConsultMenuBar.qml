import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Pages.Conversation

// The application's menu at the bottom of a business room: one cell per entry; entries with
// sub-items open a pop-up 160 px above the bar.
Rectangle {
    id: root
    objectName: "consult-menu-bar"
    property ConversationPageState pageState
    visible: pageState.menuEntries.length > 0
    implicitHeight: visible ? 48 : 0
    color: QelTheme.tokens.surface
    Rectangle { width: parent.width; height: 0.5; color: QelTheme.tokens.hairline }
    Row {
        anchors.fill: parent
        Repeater {
            model: root.pageState.menuEntries
            delegate: Button {
                id: cell
                required property choiceValue modelData
                required property int index
                readonly property var items: root.pageState.appMenuItems(index)
                objectName: "consult-menu-" + index
                width: root.width / Math.max(1, root.pageState.menuEntries.length)
                height: root.height
                flat: true
                text: modelData.label
                onClicked: items.length > 0 ? popup.open() : root.pageState.openAppMenu(index, -1)
                Menu {
                    id: popup
                    y: -160
                    Repeater {
                        model: cell.items
                        delegate: MenuItem {
                            required property choiceValue modelData
                            required property int index
                            objectName: "consult-menu-" + cell.index + "-" + index
                            height: 48
                            text: modelData.label
                            onTriggered: root.pageState.openAppMenu(cell.index, index)
                        }
                    }
                }
            }
        }
    }
}
