import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// A page's top bar: a back button, the title and trailing actions. (Stands in for the kit's
// app bar until it lands.)
Item {
    id: root
    property string title
    property bool showBack: true
    default property alias actions: actionRow.data
    signal back()
    implicitHeight: 48
    implicitWidth: 360

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: QelTheme.tokens.dark ? "#D91A1B26" : "#E8FAFBFF" }
            GradientStop { position: 1; color: QelTheme.tokens.dark ? "#C2151620" : "#D4F3F5FC" }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 0.5
        color: QelTheme.tokens.hairline
    }
    ToolButton {
        id: backButton
        objectName: "pageBack"
        visible: root.showBack
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        text: "‹"
        font.pixelSize: 26
        Accessible.name: L10n.pick("返回", "Back")
        onClicked: root.back()
    }
    Text {
        x: root.showBack ? 52 : 16
        width: actionRow.x - x - 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: QelTheme.comp.appBarTitle.size || 17
        font.weight: Font.DemiBold
        color: QelTheme.tokens.ink
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
