pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A settings row choosing one value of a short list: icon, title and the current value's label;
// a tap opens the action sheet of every option with the current one marked, and a choice is
// reported through `changed` (the host rebuilds the row with it). A disabled row does not react.
// options: list of {value, label}; valueText: a label to show instead (undefined: the matching
// option's).
QelListItem {
    id: root
    property string icon
    property string title
    property var valueText
    property var value
    property var options: []
    property string cancelLabel
    // Empty: the title.
    property string sheetTitle
    hasLeading: icon.length > 0
    readonly property string shownLabel: QelLayout.selectLabel(options, value, valueText)
    property QelOverlayResult pending: null
    signal changed(var value)

    function openSheet() {
        pending = QelOverlays.showQelActionSheet(QelLayout.selectActions(options, value), cancelLabel,
                                                 sheetTitle.length > 0 ? sheetTitle : title)
    }

    QelListRow {
        objectName: "selectRow"
        title: root.title
        tappable: true
        enabled: root.enabled
        onTapped: root.openSheet()
        leading: QelIconBadge {
            visible: root.icon.length > 0
            icon: root.icon
            size: 34
        }
        trailing: [
            Text {
                objectName: "selectValue"
                visible: root.shownLabel.length > 0
                width: Math.min(implicitWidth, 160)
                text: root.shownLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                color: QelInk.secondary
            },
            QelIcon {
                glyph: QelIcon.ChevronRight
                size: 20
                color: QelInk.secondary
            }
        ]
    }
    // Gone with the row: a choice made after the row left is dropped.
    Connections {
        target: root.pending
        function onDone(value) {
            root.pending = null
            if (value !== undefined)
                root.changed(value)
        }
    }
}
