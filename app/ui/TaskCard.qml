pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velmora.Kit
import Velmora.Design
import Velmora.Ui

// One task in a list: its category, title, reward and state, two lines of its content and its
// details (where, until when, goods budget, person). A tap anywhere runs `tapped`.
QelCard {
    id: root
    property taskCardValue card
    tappable: true
    padding: 14
    implicitHeight: body.implicitHeight + 28

    // Inside the card's padding already.
    ColumnLayout {
        id: body
        width: parent ? parent.width : 0
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            QelIconBadge {
                icon: root.card.icon
                size: 36
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "taskCardTitle"
                    Layout.fillWidth: true
                    text: root.card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: QelTheme.text.titleSmall.size
                    font.weight: Font.DemiBold
                    color: QelTheme.tokens.ink
                }
                Text {
                    Layout.fillWidth: true
                    text: root.card.categoryTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Design.tones.inkSecondary
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop | Qt.AlignRight
                spacing: 4
                Text {
                    objectName: "taskCardReward"
                    Layout.alignment: Qt.AlignRight
                    text: root.card.reward
                    textFormat: Text.PlainText
                    font.pixelSize: QelTheme.text.titleSmall.size
                    font.weight: Font.Bold
                    color: QelTheme.scheme.error
                }
                TaskStateChip {
                    Layout.alignment: Qt.AlignRight
                    label: root.card.stateLabel
                    tone: root.card.stateTone
                }
            }
        }
        Text {
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.card.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: QelTheme.text.bodyMedium.size
            color: QelTheme.tokens.ink
        }
        Flow {
            Layout.fillWidth: true
            spacing: 16
            Repeater {
                model: root.card.metaTexts.length
                delegate: Row {
                    id: meta
                    required property int index
                    spacing: 4
                    Text {
                        text: root.card.metaIcons[meta.index]
                        font.pixelSize: 15
                        color: Design.tones.inkSecondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.card.metaTexts[meta.index]
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Design.tones.inkSecondary
                    }
                }
            }
        }
    }
}
