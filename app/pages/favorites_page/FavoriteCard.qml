pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Favorites

// One favourite in the list: its summary by kind and the muted line of source and time. A tap
// opens it; a long press or a secondary click opens its actions.
QelCard {
    id: root
    // Filled by the list's roles: a delegate that declared them again would shadow these, and
    // the card would draw its own empty values.
    required property string kind
    required property string text
    required property string icon
    required property string title
    required property string subtitle
    required property string meta
    required property bool thumb
    required property bool video
    required property string duration
    required property string picture
    required property int pictureState
    signal opened()
    signal menu()

    tappable: true
    implicitHeight: column.implicitHeight + 24
    onTapped: root.opened()

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.menu()
    }
    TapHandler {
        onLongPressed: root.menu()
    }

    Column {
        id: column
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 8
        Text {
            visible: root.kind === "text"
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.bodyLarge.size
            color: QelTheme.tokens.ink
        }
        FavoriteThumb {
            visible: root.thumb
            video: root.video
            picture: root.picture
            pictureState: root.pictureState
            duration: root.duration
        }
        Row {
            visible: !root.thumb && root.kind !== "text"
            width: parent.width
            spacing: 12
            Rectangle {
                width: 48
                height: 48
                radius: 10
                color: QelTheme.comp.highlight
                Text {
                    anchors.centerIn: parent
                    text: root.icon
                    font.pixelSize: 22
                }
            }
            Column {
                width: parent.width - 60
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: root.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.bodyLarge.size
                    color: QelTheme.tokens.ink
                }
                Text {
                    visible: root.subtitle !== ""
                    width: parent.width
                    text: root.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.bodySmall.size
                    color: Design.tones.inkSecondary
                }
            }
        }
        Text {
            width: parent.width
            text: root.meta
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.bodySmall.size
            color: Design.tones.inkSecondary
        }
    }
}
