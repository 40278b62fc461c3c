import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.L10n
import Velmora.Ui

// Choosing several people out of a list: optional name field, search box, optional note and
// a ticked list. Done closes with the choice; back closes with nothing.
Page {
    id: page
    objectName: "pickPeoplePage"
    required property PickPeopleState state

    background: Rectangle { color: QelTheme.tokens.background }
    header: QelAppBar {
        title: page.state.title
        canGoBack: true
        onBack: Views.popPage()
        actions: Button {
            id: done
            objectName: "pickPeopleDone"
            enabled: page.state.doneEnabled
            text: page.state.doneLabel
            implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: 40
            palette.button: page.state.danger ? QelTheme.scheme.error : QelTheme.scheme.primary
            background: QelShape {
                radius: QelTheme.comp.buttonRadius
                color: page.state.danger ? QelTheme.scheme.error : QelTheme.scheme.primary
                opacity: done.down ? 0.85 : 1
            }
            contentItem: Text {
                text: done.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: page.state.danger ? QelTheme.scheme.onError : QelTheme.scheme.onPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: page.state.done(nameField.text)
        }
    }
    Connections {
        target: page.state
        function onFinished(result) { Views.popPage(result) }
    }

    PageWidth {
        anchors.fill: parent
        Item {
            height: parent ? parent.height : 0
            Column {
                id: top
                width: parent.width
                TextField {
                    id: nameField
                    objectName: "pickPeopleName"
                    visible: page.state.hasNameField
                    x: 16
                    width: parent.width - 32
                    topInset: 8
                    placeholderText: page.state.nameHint
                    maximumLength: 40
                }
                Item { width: 1; height: 8; visible: page.state.hasNameField }
                Item { width: 1; height: 8 }
                TextField {
                    id: search
                    objectName: "pickPeopleSearch"
                    x: 16
                    width: parent.width - 32
                    leftPadding: 40
                    topPadding: 10
                    bottomPadding: 10
                    placeholderText: L10n.pick("搜索好友", "Search friends")
                    onTextEdited: page.state.query = text
                    Text {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "⌕"
                        font.pixelSize: 18
                        color: QelTheme.tokens.inkSecondary
                    }
                }
                Item { width: 1; height: 4 }
                Text {
                    objectName: "pickPeopleNote"
                    visible: page.state.hasNote
                    x: 20
                    width: parent.width - 36
                    topPadding: 8
                    text: page.state.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: Design.tones.inkSecondary
                }
            }
            EmptyState {
                objectName: "pickPeopleEmpty"
                visible: page.state.showsEmptyState
                anchors.top: top.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                icon: "☺"
                title: page.state.emptyTitle
            }
            ListView {
                id: list
                objectName: "pickPeopleList"
                visible: !page.state.showsEmptyState
                anchors.top: top.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                topMargin: 8
                bottomMargin: 8
                clip: true
                model: page.state.visible
                delegate: Item {
                    id: row
                    required property var personId
                    required property string name
                    required property string avatar
                    required property bool checked
                    objectName: "candidate" + personId
                    width: list.width
                    height: 60
                    Rectangle {
                        anchors.fill: parent
                        color: tap.pressed ? QelTheme.comp.highlight : "transparent"
                    }
                    Avatar {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.name
                        seed: Number(row.personId)
                        url: row.avatar
                        size: 40
                    }
                    Text {
                        x: 72
                        width: box.x - x - 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.name
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: QelTheme.text.bodyLarge.size
                        color: QelTheme.tokens.ink
                    }
                    CheckBox {
                        id: box
                        objectName: "candidateBox"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        checked: row.checked
                        onToggled: page.state.setSelected(row.personId, checked)
                    }
                    TapHandler {
                        id: tap
                        onTapped: page.state.setSelected(row.personId, !row.checked)
                    }
                }
            }
        }
    }
}
