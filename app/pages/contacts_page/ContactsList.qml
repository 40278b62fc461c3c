pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Contacts

// The rows at their fixed extents, each card's rows rounded at its ends, the index bar at the
// right edge and the bubble of the letter being picked.
Item {
    id: root
    objectName: "contactsList"
    property ContactsPageState listState
    // The letter being picked on the index bar, or "".
    property string letter: ""
    readonly property var letters: listState ? listState.letters : []

    function jump(l) {
        const offset = root.listState.offsetOf(l)
        if (offset < 0)
            return
        root.letter = l
        const max = Math.max(0, list.contentHeight - list.height)
        list.contentY = Math.min(Math.max(offset, 0), max) + list.originY
    }

    ListView {
        id: list
        objectName: "contactsListView"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.listState ? root.listState.model : null
        delegate: Item {
            id: row
            required property int index
            required property int kind
            required property int entry
            required property string letter
            required property string title
            required property string subtitle
            required property real personId
            required property string name
            required property string avatar
            required property bool selected
            required property bool first
            required property bool last
            readonly property bool carded: kind === 0 || kind === 2
            objectName: kind === 0 ? "contactsEntry" + entry
                      : kind === 1 ? "contactsHeader-" + letter
                      : kind === 2 ? "contact-" + personId : "contactsFooter"
            width: ListView.view.width
            height: kind === 1 ? root.listState.headerExtent : root.listState.rowExtent

            // A card's piece: rounded at the top of its first row and the bottom of its last.
            Item {
                visible: row.carded
                x: 12
                width: parent.width - 24 - (bar.visible ? 16 : 0)
                height: parent.height
                clip: true
                QelShape {
                    y: row.first ? 0 : -20
                    width: parent.width
                    height: parent.height + (row.first ? 0 : 20) + (row.last ? 0 : 20)
                    radius: 16
                    color: QelTheme.comp.cardFill
                }
            }
            Rectangle {
                visible: row.carded && !row.last
                x: 12 + 72
                width: parent.width - 24 - 72 - 24 - (bar.visible ? 16 : 0)
                y: parent.height - 0.5
                height: 0.5
                color: QelTheme.comp.divider
            }
            Text {
                visible: row.kind === 1
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: 12.5 * root.listState.textScale
                font.weight: Font.DemiBold
                color: QelInk.secondary
            }
            Text {
                visible: row.kind === 3
                anchors.centerIn: parent
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelInk.secondary
            }
            QelListRow {
                visible: row.kind === 0
                enabled: row.entry !== 2 || root.listState.applicationsEnabled
                x: 12
                width: parent.width - 24 - (bar.visible ? 16 : 0)
                height: parent.height
                title: row.title
                tappable: true
                onTapped: root.listState.openEntry(row.entry)
                leading: Item {
                    width: 44
                    height: 44
                    IconDisc { size: 44; icon: row.entry === 0 ? "+" : row.entry === 1 ? "◎" : "▦" }
                    QelBadge {
                        objectName: row.entry === 0 ? "contactsRequestBadge" : ""
                        anchors.fill: parent
                        count: row.entry === 0 && root.listState.requestCount > 0 ? root.listState.requestCount : undefined
                    }
                }
            }
            ContactTile {
                visible: row.kind === 2
                x: 12
                width: parent.width - 24 - (bar.visible ? 16 : 0)
                height: parent.height
                inset: true
                personId: row.personId
                title: row.title
                name: row.name
                avatar: row.avatar
                subtitle: row.subtitle
                selected: row.selected
                onTapped: root.listState.open(row.personId)
                onLongPressed: root.listState.openMenu(row.personId)
            }
        }
    }

    // The index bar: letters in equal shares, tap or drag to jump.
    Item {
        id: bar
        objectName: "contactsIndexBar"
        visible: root.letters.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: Math.min(parent.height, 20 * root.letters.length + 8)
        Column {
            y: 4
            Repeater {
                model: root.letters
                Text {
                    id: mark
                    required property string modelData
                    width: bar.width
                    height: (bar.height - 8) / Math.max(1, root.letters.length)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.bold: true
                    color: root.letter === modelData ? QelTheme.scheme.primary : QelInk.secondary
                    Accessible.role: Accessible.Button
                    Accessible.name: L10n.pick("通讯录", "Contacts") + " " + modelData
                    Accessible.onPressAction: { root.jump(mark.modelData); root.letter = "" }
                }
            }
        }
        // Tap, press and drag: the letter under the pointer within the bar.
        MouseArea {
            objectName: "contactsIndexArea"
            anchors.fill: parent
            preventStealing: true
            function at(y) { root.jump(root.listState.letterAt(y - 4, bar.height - 8)) }
            onPressed: mouse => at(mouse.y)
            onPositionChanged: mouse => { if (pressed) at(mouse.y) }
            onReleased: root.letter = ""
            onCanceled: root.letter = ""
        }
    }

    // The letter being picked, over the list's middle.
    QelShape {
        objectName: "contactsLetterBubble"
        visible: root.letter.length > 0
        anchors.centerIn: parent
        width: 72
        height: 72
        radius: 20
        color: Qt.alpha(QelTheme.scheme.inverseSurface, 0.82)
        Text {
            anchors.centerIn: parent
            text: root.letter === "↑" ? "☆" : root.letter
            textFormat: Text.PlainText
            font.pixelSize: 32
            font.bold: true
            color: QelTheme.scheme.onInverseSurface
        }
    }
}
