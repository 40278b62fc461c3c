import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.Design
import Velmora.Router
import Velmora.Pages.Home

// The frame around the four main tabs: the kit's adaptive scaffold (a side rail on windows 720
// wide or more, else the tab bar on the branch roots); each branch keeps its own page stack.
Item {
    id: shell
    objectName: "homeShell"
    property Router router

    HomeShellState { id: shellState }

    QelAdaptiveScaffold {
        anchors.fill: parent
        destinations: shellState.destinations
        selectedIndex: shellState.selectedTab
        breakpoint: 720
        showBottomBar: shellState.showBar
        onSelect: index => shellState.select(index)

        // The user at the top of the rail, or the mark while nobody is known: in a ring 2 pixels
        // out, 12 above and 16 below (the rail adds 12 of them).
        railLeading: Item {
            width: header.width
            height: header.height + 4
            Rectangle {
                id: header
                objectName: "homeRailHeader"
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
        }

        // The branches: each made the first time it is shown, then kept while another one shows.
        Item {
            id: content
            Repeater {
                model: shell.router ? shell.router.branchCount : 0
                delegate: Loader {
                    id: branch
                    required property int index
                    objectName: "homeBranch" + index
                    anchors.fill: parent
                    active: shell.router.builtBranches[index] === true
                    visible: index === shell.router.currentBranch
                    sourceComponent: Component {
                        PageStack { stack: shell.router.branchStack(branch.index) }
                    }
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
