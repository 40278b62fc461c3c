import QtQuick
import Velmora.Kit

// The app's menu button of an app bar: the kit's menu button with the same four values,
// so every such menu of the app looks and behaves alike.
QelMenuButton {
    id: root
    property string icon
    property list<QelMenuEntry> entries
    signal chosen(var value)
    glyph: icon
    items: entries
    onSelected: (value) => root.chosen(value)
}
