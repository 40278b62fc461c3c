pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.Community

// A filter pill that opens a sheet of its options; the chosen option's code is reported, also
// when it is the current one.
FilterPill {
    id: root
    // The options sheet's title.
    property string sheetTitle
    // feedOption values: code, label, selected.
    property var options: []
    property string note
    signal selected(string code)
    readonly property string shown: {
        for (let i = 0; i < root.options.length; ++i)
            if (root.options[i].selected)
                return root.options[i].label
        return ""
    }
    label: root.busy ? L10n.pick("定位中", "Locating") : root.shown
    tooltip: root.label
    onClicked: {
        if (root.busy)
            return
        const sheet = QelOverlays.showQelSheet(Qt.createComponent("FeedFilterSheet.qml"),
                                               { maxWidth: 480, maxHeightFactor: 0.7, scrollable: true,
                                                 title: root.sheetTitle, choices: root.options, note: root.note })
        sheet.done.connect(v => { if (typeof v === "string" && root.visible) root.selected(v) })
    }
}
