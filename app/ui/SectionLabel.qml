import QtQuick
import Velmora.Kit

// The caption above a section.
QelSectionHeader {
    readonly property string qelRowKind: "other"
}
