pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// A search box: every edit reports `changed`; once typing pauses for `debounce` ms `search`
// reports the text, so a quick burst of keys searches only its last text. The clear button
// empties the box and reports both at once.
Item {
    id: root
    property alias text: field.text
    property string hint
    property int debounce: 250
    property bool autofocus: false
    property int maxLength: -1
    readonly property alias input: field
    signal changed(string text)
    signal search(string text)

    implicitWidth: 320
    implicitHeight: field.implicitHeight

    QelSearchPause {
        id: pause
        debounce: root.debounce
        onSearch: text => root.search(text)
    }

    TextField {
        id: field
        objectName: "searchInput"
        width: root.width
        placeholderText: root.hint
        focus: root.autofocus
        maximumLength: root.maxLength > 0 ? root.maxLength : 32767
        inputMethodHints: Qt.ImhNoPredictiveText
        topPadding: 9
        bottomPadding: 9
        leftPadding: 40
        rightPadding: clear.visible ? 40 : QelTheme.comp.fieldInsetH
        font.pixelSize: QelTheme.text.bodyLarge.size
        onTextEdited: {
            root.changed(text)
            pause.edited(text)
        }
        background: QelShape {
            implicitHeight: 40
            continuous: false
            radius: 14
            color: QelTheme.scheme.surface
            borderColor: field.activeFocus ? "transparent" : QelTheme.tokens.hairline
            borderWidth: 0.6
        }
        QelIcon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            glyph: QelIcon.Search
            color: QelInk.secondary
        }
        Item {
            id: clear
            objectName: "searchClear"
            visible: field.length > 0
            width: 36
            height: 36
            x: parent.width - width - 4
            anchors.verticalCenter: parent.verticalCenter
            QelIcon {
                anchors.centerIn: parent
                size: 18
                glyph: QelIcon.Cancel
                color: QelInk.secondary
            }
            TapHandler {
                onTapped: {
                    field.clear()
                    root.changed("")
                    pause.cleared()
                }
            }
        }
    }
}
