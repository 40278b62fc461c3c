import QtQuick
import QtQuick.Controls
import Velmora.Kit

// The whole appearance block: preview, theme mode, theme colour and bubble colour, and the
// accessibility options, then the host's own rows. It keeps no state: it shows the appearance
// and mode it is given and reports each change (`changed` with the new appearance,
// `themeModePicked` with the mode); the host stores it and passes the new values back.
Column {
    id: root
    property qelAppearance appearance
    property int themeMode: QelTheme.System
    // The stored custom seed: where the custom colour picker starts.
    property color customColor: QelTheme.seed
    property QelAppearanceLabels labels: QelAppearanceLabels {}
    // Rows appended to the accessibility group.
    default property alias extraRows: accessibility.rows
    property QelOverlayResult pendingBubble: null
    signal changed(qelAppearance appearance)
    signal themeModePicked(int mode)

    component Hint: Text {
        width: root.width
        leftPadding: 20
        rightPadding: 20
        topPadding: 6
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodySmall.size
        lineHeight: QelTheme.text.bodySmall.lineHeight
        color: QelInk.secondary
    }
    component Toggle: QelListItem {
        id: toggle
        property string title
        property string subtitle
        property bool checked
        signal flipped(bool on)
        QelListRow {
            title: toggle.title
            subtitle: toggle.subtitle
            tappable: true
            onTapped: toggle.flipped(!toggle.checked)
            trailing: Switch {
                objectName: toggle.objectName + "-switch"
                checked: toggle.checked
                onToggled: toggle.flipped(checked)
            }
        }
    }

    width: parent ? parent.width : 360

    QelAppearancePreview {
        objectName: "appearancePreview"
        x: 12
        width: root.width - 24
        labels: root.labels
    }
    QelSectionHeader { width: root.width; text: root.labels.modeLabel }
    QelThemeModeCards {
        width: root.width
        appearance: root.appearance
        themeMode: root.themeMode
        labels: root.labels
        onPicked: mode => root.themeModePicked(mode)
    }
    QelSectionHeader { width: root.width; text: root.labels.themeColorLabel }
    QelCard {
        x: 12
        width: root.width - 24
        padding: 14
        implicitHeight: colorColumn.implicitHeight + 28
        Column {
            id: colorColumn
            width: parent.width
            spacing: 10
            QelThemeColorPicker {
                width: parent.width
                appearance: root.appearance
                customColor: root.customColor
                customLabel: root.labels.customLabel
                paletteNames: root.labels.paletteNames
                pickerLabels: root.labels.pickerLabels
                onSeedPicked: seed => root.changed(root.appearance.withSeed(seed))
            }
            // The bubble colour: its swatch, and a close button back to following the theme.
            Item {
                id: bubbleRow
                objectName: "qel-appearance-bubble"
                readonly property color swatch: root.appearance.bubbleSwatch(QelTheme.dark)
                width: parent.width
                height: Math.max(26, bubbleTexts.implicitHeight) + 16
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    visible: bubbleTap.pressed
                    color: QelTheme.comp.highlight
                }
                QelShape {
                    objectName: "bubbleSwatch"
                    y: (parent.height - height) / 2
                    width: 26
                    height: 26
                    continuous: false
                    radius: 13
                    color: bubbleRow.swatch
                    gradientKind: QelShape.Sweep
                    gradientColors: root.appearance.hasBubble ? []
                                  : QelTheme.tokens.spectrum
                    borderColor: QelTheme.tokens.hairline
                    borderWidth: 0.7
                }
                Column {
                    id: bubbleTexts
                    x: 36
                    width: parent.width - x - 40
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: root.labels.bubblesLabel
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: QelTheme.tokens.ink
                    }
                    Text {
                        objectName: "bubbleFollows"
                        visible: !root.appearance.hasBubble
                        width: parent.width
                        text: root.labels.followsThemeLabel
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: QelTheme.text.bodySmall.size
                        color: QelInk.secondary
                    }
                }
                TapHandler {
                    id: bubbleTap
                    onTapped: root.pendingBubble = QelOverlays.showColorPicker(root.appearance.bubbleStart(),
                                                                               root.labels.pickerLabels)
                }
                QelIcon {
                    visible: !root.appearance.hasBubble
                    x: parent.width - width - 4
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    glyph: QelIcon.ChevronRight
                    color: QelInk.secondary
                }
                ToolButton {
                    objectName: "bubbleClear"
                    visible: root.appearance.hasBubble
                    x: parent.width - width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    ToolTip.visible: hovered
                    ToolTip.text: root.labels.followsThemeLabel
                    Accessible.name: root.labels.followsThemeLabel
                    onClicked: root.changed(root.appearance.withoutBubble())
                    QelIcon {
                        anchors.centerIn: parent
                        size: 18
                        glyph: QelIcon.Close
                        color: QelInk.secondary
                    }
                }
            }
        }
    }
    Hint { text: root.labels.themeColorHint }
    QelSectionHeader { width: root.width; text: root.labels.accessibilityLabel }
    QelGroup {
        id: accessibility
        width: root.width
        QelSelectRow {
            objectName: "qel-appearance-color-vision"
            icon: "◉"
            title: root.labels.colorVisionLabel
            value: root.appearance.colorVision
            options: [{ value: QelTheme.Standard, label: root.labels.standardLabel },
                      { value: QelTheme.RedGreen, label: root.labels.redGreenLabel },
                      { value: QelTheme.BlueYellow, label: root.labels.blueYellowLabel }]
            cancelLabel: root.labels.cancelLabel
            sheetTitle: root.labels.colorVisionLabel
            onChanged: value => root.changed(root.appearance.withColorVision(value))
        }
        Toggle {
            objectName: "qel-appearance-high-contrast"
            title: root.labels.highContrastLabel
            subtitle: root.labels.highContrastHint
            checked: root.appearance.highContrast
            onFlipped: on => root.changed(root.appearance.toggled("high-contrast", on))
        }
        Toggle {
            objectName: "qel-appearance-reduce-transparency"
            title: root.labels.reduceTransparencyLabel
            subtitle: root.labels.reduceTransparencyHint
            checked: root.appearance.reduceTransparency
            onFlipped: on => root.changed(root.appearance.toggled("reduce-transparency", on))
        }
        Toggle {
            objectName: "qel-appearance-pure-black"
            title: root.labels.pureBlackLabel
            subtitle: root.labels.pureBlackHint
            checked: root.appearance.pureBlack
            onFlipped: on => root.changed(root.appearance.toggled("pure-black", on))
        }
    }
    Hint {
        objectName: "colorVisionHint"
        visible: root.labels.colorVisionHint.length > 0
        text: root.labels.colorVisionHint
    }

    Connections {
        target: root.pendingBubble
        function onDone(value) {
            root.pendingBubble = null
            if (value !== undefined)
                root.changed(root.appearance.withBubble(value))
        }
    }
}
