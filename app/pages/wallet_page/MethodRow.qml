pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// A choice row of the money forms: a tinted badge, the title, the value under it, and a check
// when a value is chosen (a chevron when not).
ListItem {
    id: root
    property string icon
    property string title
    property string value
    signal tapped()
    hasLeading: true
    QelListRow {
        title: root.title
        subtitle: root.value
        tappable: true
        onTapped: root.tapped()
        leading: QelIconBadge { icon: root.icon; size: 34 }
        trailing: QelIcon {
            glyph: root.value.length > 0 ? QelIcon.Check : QelIcon.ChevronRight
            size: 20
            color: root.value.length > 0 ? QelTheme.scheme.primary : Design.tones.inkTertiary
        }
    }
}
