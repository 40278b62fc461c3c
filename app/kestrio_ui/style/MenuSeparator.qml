pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmora.Kit

T.MenuSeparator {
    implicitWidth: 188
    implicitHeight: 9
    contentItem: Rectangle { implicitHeight: QelTheme.comp.dividerThickness; color: QelTheme.comp.divider }
}
