pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui

// A settings row with a switch that shows the stored value only: a flip reports the wanted
// value and puts the binding back, so the switch moves once the store has changed.
ListItem {
    id: root
    property string title
    property string subtitle
    property bool checked
    signal flipped(bool on)

    QelListRow {
        title: root.title
        subtitle: root.subtitle
        tappable: root.enabled
        onTapped: root.flipped(!root.checked)
        trailing: Switch {
            objectName: root.objectName + "-switch"
            enabled: root.enabled
            checked: root.checked
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => root.checked)
                root.flipped(wanted)
            }
        }
    }
}
