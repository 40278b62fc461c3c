pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui

// A tappable form row showing its value, or "请选择" in the tertiary ink, and a chevron.
FieldRow {
    id: root
    property string value
    signal tapped()
    TapHandler { onTapped: root.tapped() }
    field: Text {
        objectName: "choiceValue"
        text: root.value.length > 0 ? root.value : L10n.pick("请选择", "Choose")
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: QelTheme.text.bodyLarge.size
        color: root.value.length > 0 ? QelTheme.tokens.ink : Design.tones.inkTertiary
    }
    trailing: QelIcon {
        glyph: QelIcon.ChevronRight
        size: 20
        implicitWidth: 28
        color: Design.tones.inkTertiary
    }
}
