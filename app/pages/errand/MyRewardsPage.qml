pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Errand

// "我的悬赏": the tasks I posted and the tasks I took; both lists stay as they were while the
// other one is shown.
Page {
    id: page
    objectName: "myRewardsPage"
    MyRewardsPageState { id: pageState }
    Component.onCompleted: Qt.callLater(() => pageState.shown())

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("我的悬赏", "My rewards")
        canGoBack: true
        onBack: pageState.back()
        actions: ToolButton {
            objectName: "rewardsWallet"
            text: "👛"
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("钱包", "Wallet")
            onClicked: pageState.openWallet()
        }
    }

    PageWidth {
        id: bar
        width: parent.width
        height: roles.implicitHeight + 16
        Item {
            QelSegmented {
                id: roles
                objectName: "rewardsRole"
                x: 16
                y: 8
                width: parent.width - 32
                segments: [{ label: L10n.pick("我发布的", "Posted"), value: "publisher" },
                           { label: L10n.pick("我接的", "Taken"), value: "runner" }]
                value: pageState.role
                onChanged: value => pageState.role = value
            }
        }
    }
    StackLayout {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: pageState.role === "runner" ? 1 : 0
        Mine { role: "publisher" }
        Mine { role: "runner" }
    }
}
