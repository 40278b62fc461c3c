pragma ComponentBehavior: Bound
import QtQml

// One action revealed behind a swiped row. A tap closes the row first, then `triggered` runs.
QtObject {
    property string label
    property string icon
    property bool destructive: false
    signal triggered()
}
