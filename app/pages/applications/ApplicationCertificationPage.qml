pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Design
import Velmora.Ui
import Velmora.Pages.Applications

// An application's certification: where it stands (banner and four steps), the materials'
// editor, and what certification brings.
Page {
    id: page
    objectName: "applicationCertificationPage"
    property alias applicationId: pageState.applicationId

    // Inside the workbench's pane the page has no way back of its own: the pane's navigation is.
    property bool embedded: false
    ApplicationCertificationPageState { id: pageState }
    Component.onCompleted: {
        page.embedded = Views.isEmbedded(page)
        pageState.attach(page)
    }

    background: QelAmbientBackground {}
    header: QelAppBar {
        title: L10n.pick("账号认证", "Certification")
        canGoBack: !page.embedded
        onBack: Views.popPage()
        actions: [
            ToolButton {
                visible: pageState.hasRefresh
                width: visible ? 44 : 0
                height: 44
                enabled: !pageState.busy
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("刷新认证状态", "Refresh status")
                Accessible.name: ToolTip.text
                onClicked: pageState.refresh()
                text: "↻"
                font.pixelSize: 20
            }
        ]
    }

    ScrollColumn {
        anchors.fill: parent
        spacing: 12
        QelProgress {
            width: parent ? parent.width : 0
            visible: !pageState.ready
        }
        QelCard {
            objectName: "certificationBanner"
            visible: pageState.ready
            width: parent ? parent.width : 0
            implicitHeight: banner.implicitHeight + 32
            Row {
                id: banner
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12
                Text {
                    width: 28
                    text: pageState.bannerVerified ? "✔" : "ⓘ"
                    font.pixelSize: 24
                    color: bannerTag.toneColor
                }
                Column {
                    width: parent.width - 40
                    spacing: 4
                    Tag { id: bannerTag; label: pageState.bannerTitle; tone: pageState.bannerTone }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: pageState.bannerMessage
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: QelTheme.tokens.inkSecondary
                    }
                }
            }
        }
        Panel {
            visible: pageState.ready
            width: parent ? parent.width : 0
            title: L10n.pick("认证进度", "Progress")
            Column {
                width: parent ? parent.width : 0
                spacing: 4
                Repeater {
                    model: pageState.steps
                    delegate: Rectangle {
                        id: step
                        required property var modelData
                        required property int index
                        readonly property bool current: index === pageState.currentStep
                        width: parent ? parent.width : 0
                        height: 52
                        radius: 10
                        color: step.current ? Qt.alpha(QelTheme.scheme.primary, 0.08) : "transparent"
                        Text {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: step.modelData.selected ? "✓" : step.modelData.value
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: step.modelData.selected ? Design.tones.success : QelTheme.tokens.inkSecondary
                        }
                        Column {
                            x: 40
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                text: step.modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodyLarge.size
                                color: QelTheme.tokens.ink
                            }
                            Text {
                                text: step.modelData.detail
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodySmall.size
                                color: QelTheme.tokens.inkSecondary
                            }
                        }
                        Tag {
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            visible: step.modelData.selected || step.current
                            label: step.modelData.selected ? L10n.pick("已完成", "Done") : L10n.pick("待完成", "To do")
                            tone: step.modelData.selected ? ApplicationTone.Success : ApplicationTone.Info
                        }
                    }
                }
            }
        }
        CertificationEditor {
            visible: pageState.ready
            width: parent ? parent.width : 0
            page: pageState
        }
        Panel {
            visible: pageState.ready
            width: parent ? parent.width : 0
            title: L10n.pick("认证后可用", "After certification")
            Column {
                width: parent ? parent.width : 0
                spacing: 4
                Repeater {
                    model: [L10n.pick("主页与名片展示认证标识", "A certified badge on the profile and card"),
                            L10n.pick("开发设置可使用 AppSecret 换取接口令牌", "AppSecret token exchange in developer settings"),
                            L10n.pick("开放网页授权登录", "Web sign-in for your sites")]
                    delegate: Text {
                        required property string modelData
                        text: "• " + modelData
                        textFormat: Text.PlainText
                        font.pixelSize: QelTheme.text.bodyMedium.size
                        color: QelTheme.tokens.ink
                    }
                }
            }
        }
    }
}
