pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Kit.Style as KitStyle

// A labelled text field. In password mode the text stays hidden until the reveal button shows
// it (a given `suffix` replaces that button). More than one line makes it a text area.
QelField {
    id: root
    property string inputKey
    property alias text: field.text
    property string hint
    property string supportText
    // Refusal shown under the field in the error colour; the border turns to the error colour.
    property string errorText
    property string icon
    property alias suffix: suffixHolder.data
    property bool obscure: false
    property string toggleTooltip
    property bool autocorrect: true
    property bool enableSuggestions: true
    property bool hideCounter: false
    property int maxLength: -1
    property int maxLines: 1
    property int minLines: 1
    property bool autofocus: false
    property bool capitalizeCharacters: false
    property int inputMethodHints: Qt.ImhNone
    // Starts from `obscure` and flips with each press of the reveal button.
    property bool hidden: obscure
    readonly property bool multiline: !obscure && maxLines > 1
    readonly property Item input: multiline ? area : field
    signal edited(string text)
    signal submitted(string text)

    KitStyle.TextField {
        id: field
        objectName: root.multiline ? "" : root.inputKey
        visible: !root.multiline
        width: parent ? parent.width : 0
        placeholderText: root.hint
        echoMode: root.obscure && root.hidden ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        maximumLength: root.maxLength > 0 ? root.maxLength : 32767
        focus: root.autofocus && !root.multiline
        error: root.errorText.length > 0
        leftPadding: root.icon.length > 0 ? 44 : QelTheme.comp.fieldInsetH
        rightPadding: trailingButtons.width > 0 ? trailingButtons.width + 8 : QelTheme.comp.fieldInsetH
        inputMethodHints: root.inputMethodHints
                          | (root.autocorrect && root.enableSuggestions ? Qt.ImhNone : Qt.ImhNoPredictiveText)
                          | (root.capitalizeCharacters ? Qt.ImhUppercaseOnly : Qt.ImhNone)
        onTextEdited: root.edited(text)
        onAccepted: root.submitted(text)
        Text {
            visible: root.icon.length > 0
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: root.icon
            textFormat: Text.PlainText
            font.pixelSize: 20
            color: QelInk.secondary
        }
        Row {
            id: trailingButtons
            x: parent.width - width - 6
            anchors.verticalCenter: parent.verticalCenter
            Item {
                id: suffixHolder
                width: childrenRect.width
                height: childrenRect.height
            }
            ToolButton {
                objectName: "revealButton"
                visible: root.obscure && suffixHolder.children.length === 0
                width: 36
                height: 36
                ToolTip.visible: hovered && root.toggleTooltip.length > 0
                ToolTip.text: root.toggleTooltip
                Accessible.name: root.toggleTooltip
                onClicked: root.hidden = !root.hidden
                QelIcon {
                    anchors.centerIn: parent
                    size: 20
                    glyph: root.hidden ? QelIcon.Visibility : QelIcon.VisibilityOff
                    color: QelInk.secondary
                }
            }
        }
    }
    TextArea {
        id: area
        objectName: root.multiline ? root.inputKey : ""
        visible: root.multiline
        width: parent ? parent.width : 0
        placeholderText: root.hint
        wrapMode: TextEdit.Wrap
        focus: root.autofocus && root.multiline
        text: field.text
        readonly property real lineHeightPx: font.pixelSize * 1.4
        height: Math.min(Math.max(implicitHeight, root.minLines * lineHeightPx + topPadding + bottomPadding),
                         root.maxLines * lineHeightPx + topPadding + bottomPadding)
        onTextChanged: {
            if (root.maxLength > 0 && length > root.maxLength)
                remove(root.maxLength, length)
            if (text !== field.text)
                field.text = text
        }
        Keys.onReturnPressed: event => event.accepted = false
    }
    Item {
        width: parent ? parent.width : 0
        height: support.visible || counter.visible ? Math.max(support.implicitHeight, counter.implicitHeight) + 4 : 0
        Text {
            id: support
            objectName: "supportText"
            visible: text.length > 0
            y: 4
            width: parent.width - (counter.visible ? counter.width + 8 : 0)
            text: root.errorText.length > 0 ? root.errorText : root.supportText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: QelTheme.text.bodySmall.size
            color: root.errorText.length > 0 ? QelTheme.scheme.error : QelInk.secondary
        }
        Text {
            id: counter
            objectName: "counter"
            visible: root.maxLength > 0 && !root.hideCounter
            y: 4
            x: parent.width - width
            text: (root.multiline ? area.length : field.length) + "/" + root.maxLength
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.bodySmall.size
            color: QelInk.secondary
        }
    }
}
