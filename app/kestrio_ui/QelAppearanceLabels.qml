pragma ComponentBehavior: Bound
import QtQml

// Every text of the appearance section, passed in by the host already localized.
QtObject {
    property string modeLabel
    property string systemLabel
    property string lightLabel
    property string darkLabel
    property string themeColorLabel
    property string themeColorHint
    property string customLabel
    property string bubblesLabel
    property string followsThemeLabel
    // The palettes' names as choices (value: the palette id, label: its name); a palette
    // missing here shows its id.
    property var paletteNames: []
    property QelColorPickerLabels pickerLabels: QelColorPickerLabels {}
    property string previewIncoming
    property string previewOutgoing
    property string previewPrimary
    property string previewDone
    property string previewFailed
    property string accessibilityLabel
    property string colorVisionLabel
    property string standardLabel
    property string redGreenLabel
    property string blueYellowLabel
    property string highContrastLabel
    property string highContrastHint
    property string reduceTransparencyLabel
    property string reduceTransparencyHint
    property string pureBlackLabel
    property string pureBlackHint
    property string cancelLabel
    // Empty: no hint after the accessibility group.
    property string colorVisionHint
}
