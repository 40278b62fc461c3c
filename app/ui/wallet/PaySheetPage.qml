pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Ui

// The pay sheet as a full page: its content centred, at most 480 wide, scrolling.
Page {
    id: page
    objectName: "paySheetPage"
    property PaySheetState state: null
    background: QelAmbientBackground {}
    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, sheetView.implicitHeight + 32)
        boundsBehavior: Flickable.StopAtBounds
        PaySheet {
            id: sheetView
            width: Math.min(480, page.width)
            x: (page.width - width) / 2
            y: Math.max(16, (page.height - implicitHeight) / 2)
            state: page.state
            onCloseRequested: Views.popPage()
        }
    }
}
