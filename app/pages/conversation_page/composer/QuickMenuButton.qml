pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The app's menu button of an app bar: the kit's menu button with the same four values,
// so every such menu of the app looks and behaves alike.
QelMenuButton {
    id: root
    // What the button shows (AbstractButton's own icon is final).
    property string menuIcon
    property alias entries: root.items
    signal chosen(var value)
    glyph: menuIcon
    onSelected: (value) => root.chosen(value)
}
