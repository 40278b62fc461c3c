pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.ChatInfo

// One row of the chat information page, drawn by its kind.
ListItem {
    id: root
    property infoRowValue row
    signal tapped()
    signal flipped(bool on)
    objectName: "info-" + row.key
    hasLeading: row.kind === "participant" || row.icon.length > 0

    QelListRow {
        title: root.row.kind === "danger" ? "" : root.row.title
        subtitle: root.row.subtitle
        tappable: root.row.tappable
        onTapped: root.row.kind === "switch" ? root.flipped(!root.row.on) : root.tapped()
        leading: [
            Avatar {
                visible: root.row.kind === "participant"
                name: root.row.title
                seed: Number(root.row.value)
                url: root.row.icon
                size: 52
            },
            IconDisc {
                visible: root.row.kind !== "participant" && root.row.icon.length > 0
                icon: root.row.icon
                size: 36
            }
        ]
        trailing: [
            Switch {
                objectName: root.objectName + "-switch"
                visible: root.row.kind === "switch"
                checked: root.row.on
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(() => root.row.on)
                    root.flipped(wanted)
                }
            },
            Row {
                visible: root.row.kind === "row" || root.row.kind === "plain"
                         || root.row.kind === "participant"
                spacing: 4
                Item {
                    // The badge sits on an empty box that reserves its room in the row.
                    id: badgeBox
                    objectName: root.objectName + "-badge"
                    visible: root.row.badge.length > 0
                    width: Math.max(18, metrics.width + 10)
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    TextMetrics { id: metrics; font.pixelSize: 11; font.weight: Font.DemiBold; text: root.row.badge }
                    QelBadge { x: badgeBox.width / 2; y: 9; text: root.row.badge; max: 99 }
                }
                Text {
                    objectName: root.objectName + "-value"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.row.value.length > 0 && root.row.kind !== "participant"
                    width: Math.min(implicitWidth, root.width * 0.45)
                    text: root.row.value
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.inkSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.row.tappable && root.row.kind !== "plain"
                    text: "›"
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    color: Design.tones.inkSecondary
                }
            }
        ]
        Text {
            anchors.centerIn: parent
            visible: root.row.kind === "danger"
            text: root.row.title
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodyLarge.size
            font.weight: Font.DemiBold
            color: QelTheme.scheme.error
        }
    }
}
