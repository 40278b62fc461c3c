import QtQml

// One entry of a QelMenuButton's menu: its label and the value it reports.
QtObject {
    property string label
    property var value
    property bool enabled: true
}
