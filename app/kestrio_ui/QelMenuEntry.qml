pragma ComponentBehavior: Bound
import QtQml

// One entry of a QelMenuButton's menu: its label and the value it reports, or a divider.
QtObject {
    property string label
    property var value
    property bool enabled: true
    // A divider line between entries; never reported as a choice.
    property bool divider: false
}
