import QtQml

// A top-level destination of the shell: its glyph, the glyph shown while it is the current one,
// and its label.
QtObject {
    property string icon
    property string selectedIcon
    property string label
}
