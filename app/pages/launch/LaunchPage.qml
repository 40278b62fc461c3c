pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Pages.Launch

// Shown while the session is being determined.
Rectangle {
    id: page
    objectName: "launchPage"
    color: QelTheme.comp.pageBackground

    LaunchPageState { id: pageState }

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, page.width - 64)
        spacing: 0

        BrandMark {
            objectName: "brandMark"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 88
        }
        Item { width: 1; height: 24 }
        Text {
            objectName: "launchProductName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.pick("栖木邻里", "Qimu Linli")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.headlineMedium.size
            font.weight: QelTheme.text.headlineMedium.weight
            color: QelTheme.tokens.ink
        }
        Item { width: 1; height: 32 }

        Item {
            objectName: "launchSpinnerBox"
            visible: !pageState.failed
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            QelSpinner {
                objectName: "launchSpinner"
                anchors.centerIn: parent
                visible: pageState.showsSpinner
                size: 20
                strokeWidth: 2.5
            }
        }

        Column {
            objectName: "launchFailure"
            visible: pageState.failed
            width: Math.min(360, page.width - 64)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0
            Text {
                width: parent.width
                text: L10n.pick("暂时无法连接到栖木邻里", "Can't connect to Qimu Linli right now")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: QelTheme.text.titleMedium.size
                font.weight: QelTheme.text.titleMedium.weight
                color: QelTheme.tokens.ink
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "launchError"
                width: parent.width
                text: pageState.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: QelTheme.text.bodyMedium.size
                color: QelTheme.tokens.inkSecondary
            }
            Item { width: 1; height: 24 }
            Button {
                objectName: "launchRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 240
                text: L10n.pick("重试", "Retry")
                onClicked: pageState.retry()
            }
            Item { width: 1; height: 8 }
            Button {
                objectName: "launchSignOut"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: L10n.pick("退出登录", "Sign out")
                onClicked: pageState.signOut()
            }
        }
    }
}
