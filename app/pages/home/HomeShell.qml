import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.Router
import Velmora.Pages.Home

// The frame around the four main tabs: a side rail on windows 720 wide or more, else a
// bottom bar on the branch roots; each branch keeps its own page stack.
Item {
    id: shell
    objectName: "homeShell"
    property Router router
    readonly property bool wide: width >= 720

    HomeShellState { id: shellState }

    // The rail (wide windows): the user at the top, then the tabs.
    Rectangle {
        id: rail
        objectName: "homeRail"
        visible: shell.wide
        width: visible ? 72 : 0
        height: parent.height
        color: QelTheme.comp.railBackground
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 12
            spacing: 0
            Rectangle {
                objectName: "homeRailHeader"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40 + 2 * (2 + 1.5)
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 1.5
                border.color: Qt.alpha(QelTheme.scheme.primary, 0.22)
                Avatar {
                    visible: shellState.hasUser
                    anchors.centerIn: parent
                    size: 40
                    name: shellState.userName
                    seed: shellState.userId
                    url: shellState.userAvatar
                }
                BrandMark {
                    visible: !shellState.hasUser
                    anchors.centerIn: parent
                    size: 40
                }
            }
            Item { width: 1; height: 16 }
            Repeater {
                model: shellState.tabs
                delegate: HomeTabButton {
                    rail: true
                    selected: index === shellState.selectedTab
                    onChosen: (tab) => shellState.select(tab)
                }
            }
        }
        Rectangle {
            anchors.right: parent.right
            width: QelTheme.comp.dividerThickness
            height: parent.height
            color: QelTheme.comp.divider
        }
    }

    // The branches: each made the first time it is shown, then kept while another one shows.
    Item {
        id: content
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        Repeater {
            model: shell.router ? shell.router.branchCount : 0
            delegate: Loader {
                id: branch
                required property int index
                objectName: "homeBranch" + index
                anchors.fill: parent
                // Pages end above the bar.
                anchors.bottomMargin: bar.visible ? bar.height : 0
                active: shell.router.builtBranches[index] === true
                visible: index === shell.router.currentBranch
                sourceComponent: Component {
                    PageStack { stack: shell.router.branchStack(branch.index) }
                }
            }
        }
    }

    // The bottom bar (narrow windows, branch roots only), drawn over the content.
    Rectangle {
        id: bar
        objectName: "homeBottomBar"
        visible: !shell.wide && shellState.showBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: QelTheme.comp.navBarHeight
        color: QelTheme.comp.navBarBackground
        Rectangle {
            width: parent.width
            height: QelTheme.comp.dividerThickness
            color: QelTheme.comp.divider
        }
        Row {
            anchors.fill: parent
            Repeater {
                model: shellState.tabs
                delegate: HomeTabButton {
                    width: bar.width / 4
                    selected: index === shellState.selectedTab
                    onChosen: (tab) => shellState.select(tab)
                }
            }
        }
    }

    // The system's back action closes the page on top of the branch.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: shellState.systemBack()
    }
    Shortcut {
        sequences: [StandardKey.Back]
        onActivated: shellState.systemBack()
    }
}
