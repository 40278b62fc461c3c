pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design

// A settings row: an optional icon disc, the title, and at the end (at most 0.48 of the
// width) a badge or a dot, the value, and a chevron.
ListItem {
    id: root
    property string title
    property string icon
    property string value
    property bool dot: false
    property string badge
    property bool tappable: true
    signal tapped()
    readonly property bool showsBadge: badge.length > 0
    readonly property bool showsDot: !showsBadge && dot
    hasLeading: icon.length > 0

    QelListRow {
        objectName: "settingsRow"
        title: root.title
        tappable: root.tappable
        onTapped: root.tapped()
        leading: IconDisc { visible: root.icon.length > 0; icon: root.icon; size: 36 }
        trailing: Row {
            readonly property bool marked: root.showsBadge || root.showsDot
            Item {
                // The badge sits on an empty box; this reserves its room in the row.
                id: badgeBox
                objectName: "settingsRowMark"
                visible: parent.marked
                readonly property real pillWidth: root.showsBadge ? Math.max(18, metrics.width + 10) : 8
                width: pillWidth
                height: root.showsBadge ? 18 : 8
                anchors.verticalCenter: parent.verticalCenter
                TextMetrics { id: metrics; font.pixelSize: 11; font.weight: Font.DemiBold; text: root.badge }
                QelBadge {
                    x: root.showsBadge ? badgeBox.pillWidth / 2 : 6
                    y: root.showsBadge ? 9 : 2
                    text: root.badge
                    dot: root.showsDot
                    max: 99
                    dotSize: 8
                }
            }
            Item {
                objectName: "settingsRowValueGap"
                width: 8
                height: 1
                visible: parent.marked && root.value.length > 0
            }
            Text {
                objectName: "settingsRowValue"
                visible: root.value.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, root.width * 0.48 - (parent.marked ? badgeBox.width + 8 : 0) - 4 - chevron.width))
                text: root.value
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: Design.tones.inkSecondary
            }
            Item { width: 4; height: 1 }
            Text {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                text: "›"
                textFormat: Text.PlainText
                font.pixelSize: 22
                color: Design.tones.inkSecondary
            }
        }
    }
}
