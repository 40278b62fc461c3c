import QtQuick
import QtQuick.Controls
import Velmora.Kit

// The colour picker's content, shown in a sheet by QelOverlays.showColorPicker: a preview of the
// colour as the kit would use it, then hue, saturation and tone sliders. Apply closes the sheet
// with the picked colour (before any contrast adjustment); every other way out answers nothing.
Item {
    id: root
    // Set by the sheet that shows it: {initial, labels}, and the answer it waits for.
    property var options: ({})
    property QelOverlayResult result
    readonly property QelColorPickerLabels labels: options.labels || fallbackLabels
    readonly property alias model: picker

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 18

    QelColorPickerLabels { id: fallbackLabels }

    QelColorPickerModel {
        id: picker
        dark: QelTheme.dark
        initial: root.options.initial !== undefined ? root.options.initial : QelTheme.seed
    }

    component GradientSlider: Column {
        id: block
        property string label
        property string valueText
        property alias from: slider.from
        property alias to: slider.to
        property alias value: slider.value
        property alias sliderKey: slider.objectName
        property var colors: []
        signal moved(real value)
        spacing: 2
        Item {
            width: block.width
            height: labelText.implicitHeight
            Text {
                id: labelText
                text: block.label
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.labelLarge.size
                color: QelInk.secondary
            }
            Text {
                x: parent.width - width
                text: block.valueText
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.labelLarge.size
                color: QelInk.secondary
            }
        }
        Slider {
            id: slider
            width: block.width
            Accessible.name: block.label + " " + block.valueText
            onMoved: block.moved(value)
            // One gradient over the whole track; the thumb alone shows the position.
            background: QelShape {
                x: slider.leftPadding
                y: slider.topPadding + (slider.availableHeight - height) / 2
                width: slider.availableWidth
                height: QelTheme.comp.sliderTrackHeight
                continuous: false
                radius: height / 2
                gradientKind: QelShape.Horizontal
                gradientColors: block.colors
            }
        }
    }

    Column {
        id: column
        x: 20
        width: root.width - 40
        spacing: 0
        Row {
            spacing: 14
            QelShape {
                objectName: "pickerPreview"
                width: 54
                height: 54
                continuous: false
                radius: 27
                color: picker.previewAccent
                borderColor: QelTheme.tokens.hairline
                borderWidth: 0.7
            }
            QelShape {
                anchors.verticalCenter: parent.verticalCenter
                width: sample.implicitWidth + 28
                height: sample.implicitHeight + 18
                radius: 12
                color: picker.previewAccent
                Text {
                    id: sample
                    objectName: "pickerSample"
                    anchors.centerIn: parent
                    text: root.labels.sampleText
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: picker.previewOnAccent
                }
            }
        }
        Item { width: 1; height: 18 }
        GradientSlider {
            width: column.width
            sliderKey: "qel-picker-hue"
            label: root.labels.hueLabel
            valueText: picker.hueText
            from: 0
            to: 360
            value: picker.hue
            colors: picker.hueColors
            onMoved: v => picker.hue = v
        }
        Item { width: 1; height: 6 }
        GradientSlider {
            width: column.width
            sliderKey: "qel-picker-saturation"
            label: root.labels.saturationLabel
            valueText: picker.saturationText
            from: 10
            to: 100
            value: picker.saturation
            colors: picker.saturationColors
            onMoved: v => picker.saturation = v
        }
        Item { width: 1; height: 6 }
        GradientSlider {
            width: column.width
            sliderKey: "qel-picker-tone"
            label: root.labels.toneLabel
            valueText: picker.toneText
            from: 15
            to: 85
            value: picker.tone
            colors: picker.toneColors
            onMoved: v => picker.tone = v
        }
        Item { width: 1; height: 16 }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "qel-picker-cancel"
                flat: true
                text: root.labels.cancelLabel
                onClicked: if (root.result) root.result.finish()
            }
            Button {
                objectName: "qel-picker-apply"
                text: root.labels.applyLabel
                leftPadding: 20
                rightPadding: 20
                implicitHeight: 42
                onClicked: if (root.result) root.result.finish(picker.color)
            }
        }
    }
}
