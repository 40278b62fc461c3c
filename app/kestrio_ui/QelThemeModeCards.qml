import QtQuick
import Velmora.Kit

// Three cards for following the system, light and dark, each with a miniature page in the
// current appearance; the system card shows light and dark halves. A tap reports the mode.
Item {
    id: root
    property qelAppearance appearance
    // QelTheme.System, QelTheme.Light or QelTheme.Dark.
    property int themeMode: QelTheme.System
    property QelAppearanceLabels labels: QelAppearanceLabels {}
    readonly property qelTokens lightTokens: appearance.tokens(false)
    readonly property qelTokens darkTokens: appearance.tokens(true)
    signal picked(int mode)

    implicitWidth: 360
    implicitHeight: cards.implicitHeight

    component ModeCard: Item {
        id: card
        property int mode
        property string label
        readonly property bool selected: mode === root.themeMode
        width: (cards.width - 20) / 3
        height: frame.height + 6 + caption.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: selected
        Item {
            id: frame
            width: card.width
            height: card.width / 0.75
            QelModeThumbnail {
                anchors.fill: parent
                light: root.lightTokens
                dark: root.darkTokens
                mode: card.mode
            }
            QelShape {
                anchors.fill: parent
                radius: 14
                borderColor: card.selected ? QelTheme.scheme.primary : QelTheme.tokens.hairline
                borderWidth: card.selected ? 2.5 : 0.7
                Behavior on borderColor { ColorAnimation { duration: QelTheme.motion.duration(160) } }
                Behavior on borderWidth { NumberAnimation { duration: QelTheme.motion.duration(160) } }
            }
            QelIcon {
                objectName: "modeCheck"
                visible: card.selected
                x: parent.width - width - 5
                y: 5
                size: 18
                glyph: QelIcon.CheckCircle
                color: QelTheme.scheme.primary
            }
        }
        Text {
            id: caption
            y: frame.height + 6
            width: card.width
            text: card.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.labelMedium.size
            font.weight: card.selected ? Font.DemiBold : Font.Normal
            color: card.selected ? QelTheme.scheme.primary : QelInk.secondary
        }
        TapHandler { onTapped: root.picked(card.mode) }
    }

    Row {
        id: cards
        x: 12
        width: root.width - 24
        spacing: 10
        ModeCard { objectName: "qel-mode-system"; mode: QelTheme.System; label: root.labels.systemLabel }
        ModeCard { objectName: "qel-mode-light"; mode: QelTheme.Light; label: root.labels.lightLabel }
        ModeCard { objectName: "qel-mode-dark"; mode: QelTheme.Dark; label: root.labels.darkLabel }
    }
}
