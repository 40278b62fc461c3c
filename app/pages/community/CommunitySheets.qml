pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The sheets the feed and the compose page share.
QtObject {
    // The sheet with every category: its result is done with the chosen id, or with nothing
    // when the sheet is dismissed. `options` are the page state's category options (the
    // chosen one marked).
    function showCategorySheet(options) {
        return QelOverlays.showQelSheet(Qt.createComponent("CommunityCategoryGridSheet.qml"),
                                        { maxWidth: 640, maxHeightFactor: 0.75, categories: options })
    }
}
