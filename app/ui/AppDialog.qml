pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The kit's dialog with the app's actions: [{label, onPressed: function or null, tone:
// "normal"|"primary"|"danger"}]; an action without onPressed is shown disabled.
QelDialog {
    id: root
    property var appActions: []
    actions: appActions.map(a => ({ label: a.label, tone: a.tone || "normal",
                                    enabled: typeof a.onPressed === "function" }))
    onChosen: index => root.appActions[index].onPressed()
}
