pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// A friend or a request: avatar, display name and a line below it (the given subtitle, else the
// nickname under a remark); an optional view at the end.
Item {
    id: tile
    property real personId: 0
    property string title
    property string name
    property string avatar
    property string subtitle
    property bool selected: false
    // Room on the right for the index bar.
    property bool inset: false
    property alias trailing: row.trailing
    signal tapped()
    signal longPressed()

    implicitHeight: row.implicitHeight

    Rectangle {
        anchors.fill: parent
        visible: tile.selected
        color: QelTheme.comp.highlight
    }
    QelListRow {
        id: row
        anchors.fill: parent
        anchors.leftMargin: tile.inset ? 16 - QelTheme.comp.listInsetH : 0
        anchors.rightMargin: tile.inset ? 28 - QelTheme.comp.listInsetH : 0
        title: tile.title
        subtitle: tile.subtitle
        tappable: true
        onTapped: tile.tapped()
        leading: Avatar { size: 44; name: tile.title; seed: tile.personId; url: tile.avatar }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: tile.longPressed()
    }
    TapHandler {
        onLongPressed: tile.longPressed()
    }
}
