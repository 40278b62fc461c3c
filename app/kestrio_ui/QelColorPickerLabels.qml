pragma ComponentBehavior: Bound
import QtQml

// Every text of the colour picker sheet, passed in by the host already localized.
QtObject {
    property string hueLabel
    property string saturationLabel
    property string toneLabel
    property string cancelLabel
    property string applyLabel
    property string sampleText
}
