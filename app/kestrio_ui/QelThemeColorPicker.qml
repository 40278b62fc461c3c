pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// The eight palettes and the custom colour as swatches, each showing the accent it would give
// on this page. A palette reports its seed; the custom swatch opens the colour picker from the
// stored custom colour and reports the colour applied there.
Flow {
    id: root
    property qelAppearance appearance
    property color customColor: QelTheme.seed
    property string customLabel
    property var paletteNames: [] // choices: value the palette id, label its name
    property QelColorPickerLabels pickerLabels: QelColorPickerLabels {}
    readonly property var swatches: appearance.swatches(QelTheme.dark, paletteNames, customLabel)
    property QelOverlayResult pending: null
    signal seedPicked(color seed)

    spacing: 14

    Repeater {
        model: root.swatches
        QelSwatch {
            id: swatch
            required property qelSwatch modelData
            objectName: swatch.modelData.key
            label: swatch.modelData.label
            swatchColor: swatch.modelData.color
            rainbow: !swatch.modelData.color.valid
            selected: swatch.modelData.selected
            onTapped: {
                if (swatch.modelData.custom)
                    root.pending = QelOverlays.showColorPicker(root.customColor, root.pickerLabels)
                else
                    root.seedPicked(swatch.modelData.seed)
            }
        }
    }
    Connections {
        target: root.pending
        function onDone(value) {
            root.pending = null
            if (value !== undefined)
                root.seedPicked(value)
        }
    }
}
