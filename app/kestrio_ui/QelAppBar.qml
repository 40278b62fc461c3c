pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit

// The translucent app bar of a page: leading view or a back button, the title, and actions at
// the end, over a soft gradient (opaque surface when surfaces are solid) with a hairline below.
Item {
    id: root
    property string title
    property alias leading: leadingHolder.data
    property alias actions: actionsHolder.data
    // Shows a back button when there is no leading view and the page can go back.
    property bool automaticallyImplyLeading: true
    property bool canGoBack: false
    property real titleSpacing: 16
    property string backTooltip
    readonly property bool showsBack: automaticallyImplyLeading && canGoBack && leadingHolder.children.length === 0
    signal back()

    implicitWidth: 360
    implicitHeight: 48

    QelShape {
        objectName: "appBarFill"
        anchors.fill: parent
        continuous: false
        color: QelTheme.scheme.surface
        gradientKind: QelShape.Vertical
        gradientColors: QelTheme.tokens.solid ? []
                      : QelTheme.tokens.barGradient
    }
    Rectangle {
        y: parent.height - height
        width: parent.width
        height: 0.5
        color: QelTheme.tokens.hairline
    }
    Row {
        id: start
        height: parent.height
        Item {
            id: leadingHolder
            width: childrenRect.width
            height: parent.height
        }
        ToolButton {
            objectName: "appBarBack"
            visible: root.showsBack
            width: 48
            height: parent.height
            ToolTip.visible: hovered && root.backTooltip.length > 0
            ToolTip.text: root.backTooltip
            onClicked: root.back()
            QelIcon {
                anchors.centerIn: parent
                glyph: QelIcon.ChevronLeft
                size: 24
                color: QelTheme.tokens.ink
            }
        }
    }
    Text {
        objectName: "appBarTitle"
        x: start.width > 0 ? start.width + 4 : root.titleSpacing
        width: actionsHolder.x - x - 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: QelTheme.comp.appBarTitle.size
        font.weight: QelTheme.comp.appBarTitle.weight
        font.letterSpacing: QelTheme.comp.appBarTitle.letterSpacing
        color: QelTheme.tokens.ink
    }
    Row {
        id: actionsHolder
        x: parent.width - width - 4
        height: parent.height
        // Actions sit on the bar's middle line whatever their height.
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].anchors.verticalCenter = verticalCenter
        }
    }
}
