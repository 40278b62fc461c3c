pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// The on-screen keypad of the pay password: digits, an empty key and backspace; while it has
// the focus it also takes the keyboard's digits and Backspace.
FocusScope {
    id: root
    objectName: "numberPad"
    property PinController controller: null
    implicitHeight: grid.implicitHeight
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: event => {
        if (root.controller && root.controller.handleKey(event.key, event.text))
            event.accepted = true
    }
    GridLayout {
        id: grid
        width: root.width
        columns: 3
        rowSpacing: 0
        columnSpacing: 0
        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "⌫"]
            Item {
                id: key
                required property string modelData
                required property int index
                objectName: "padKey" + (modelData === "⌫" ? "Delete" : modelData)
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                Accessible.name: modelData === "⌫" ? L10n.pick("删除", "Delete") : modelData
                QelPressable {
                    anchors.fill: parent
                    anchors.margins: 3
                    visible: key.modelData.length > 0
                    // Sized by the key, never by its label.
                    implicitWidth: 0
                    implicitHeight: 0
                    tappable: true
                    onTapped: {
                        if (!root.controller)
                            return
                        root.forceActiveFocus()
                        if (key.modelData === "⌫")
                            root.controller.deleteLast()
                        else
                            root.controller.add(key.modelData)
                    }
                    Text {
                        anchors.centerIn: parent
                        text: key.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        font.weight: Font.Medium
                        color: QelTheme.tokens.ink
                    }
                }
            }
        }
    }
}
