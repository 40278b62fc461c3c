pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// A settings-like row of the wallet: an optional icon disc, the title, an optional value in
// the secondary ink and a chevron.
ListItem {
    id: root
    property string title
    property string icon
    property string value
    signal tapped()
    hasLeading: icon.length > 0

    QelListRow {
        title: root.title
        tappable: true
        onTapped: root.tapped()
        leading: IconDisc { visible: root.icon.length > 0; icon: root.icon; size: 36 }
        trailing: Row {
            spacing: 4
            Text {
                visible: root.value.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.value
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            QelIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: QelIcon.ChevronRight
                size: 20
                color: Design.tones.inkTertiary
            }
        }
    }
}
