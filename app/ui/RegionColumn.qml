import QtQuick
import Velmora.Kit

// One column of the region sheet: its header and a list of dense rows, the column's choice
// marked. A new identity starts the list again from the top.
Item {
    id: root
    property string header
    property var model: null
    property string identity
    signal chosen(string code)
    onIdentityChanged: list.positionViewAtBeginning()

    Text {
        id: title
        x: 16
        height: 36
        verticalAlignment: Text.AlignVCenter
        text: root.header
        textFormat: Text.PlainText
        font.pixelSize: QelTheme.text.labelLarge.size
        font.weight: Font.DemiBold
        color: QelTheme.tokens.inkSecondary
    }
    ListView {
        id: list
        objectName: "regionList"
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: root.model
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            id: row
            required property string code
            required property string title
            required property bool selected
            objectName: "region-" + code
            width: list.width
            height: 44
            Rectangle {
                anchors.fill: parent
                color: row.selected ? Qt.alpha(QelTheme.scheme.primary, 0.1)
                     : tap.pressed ? QelTheme.comp.highlight : "transparent"
            }
            Text {
                x: 16
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodyMedium.size
                font.weight: row.selected ? Font.DemiBold : Font.Normal
                color: row.selected ? QelTheme.scheme.primary : QelTheme.tokens.ink
            }
            Text {
                visible: row.selected
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "✓"
                font.pixelSize: 15
                color: QelTheme.scheme.primary
            }
            TapHandler { id: tap; onTapped: root.chosen(row.code) }
        }
    }
}
