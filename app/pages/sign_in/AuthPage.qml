import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Design
import Velmora.Pages.SignIn

// "/sign-in" and "/sign-up": one card with the form, or the verification step that a
// sign-in needs after its first request.
Rectangle {
    id: page
    objectName: "authPage"
    property bool register: false
    color: QelTheme.comp.pageBackground

    AuthPageState {
        id: pageState
        registerMode: page.register
    }

    component Link: Button {
        flat: true
        font.pixelSize: QelTheme.text.bodyMedium.size
        palette.buttonText: QelTheme.scheme.primary
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        clip: true

        Column {
            id: column
            width: Math.min(400, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: Math.max(32, (scroller.height - implicitHeight) / 2)
            spacing: 16

            QelCard {
                objectName: "authCard"
                width: parent.width
                padding: 24
                radius: 24

                Column {
                    width: parent.width
                    spacing: 14

                    // Brand panel
                    Column {
                        width: parent.width
                        spacing: 6
                        BrandMark { size: 56; anchors.horizontalCenter: parent.horizontalCenter }
                        Text {
                            objectName: "authTitle"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: pageState.registerMode ? L10n.pick("注册", "Sign up") : L10n.pick("栖木邻里", "Qimu Linli")
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.headlineSmall.size
                            font.weight: Font.DemiBold
                            color: QelTheme.scheme.onSurface
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: L10n.pick("聊天通话，找人帮忙", "Chat, call, and get things done")
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodyMedium.size
                            color: QelInk.secondary
                        }
                    }

                    LoginVerification {
                        objectName: "loginVerification"
                        visible: pageState.step !== AuthPageState.Form
                        width: parent.width
                        verification: pageState.verification
                        captchaRow: captchaRowComponent
                    }

                    Column {
                        id: form
                        objectName: "authForm"
                        visible: pageState.step === AuthPageState.Form
                        width: parent.width
                        spacing: 12
                        enabled: !pageState.busy

                        QelSegmented {
                            objectName: "kindSelector"
                            visible: pageState.face.showKindSelector
                            width: parent.width
                            segments: pageState.face.kinds
                            value: pageState.face.kind
                            onChanged: v => pageState.pickKind(v)
                        }

                        QelTextInput {
                            id: identifierField
                            objectName: "identifier_" + pageState.face.kind
                            inputKey: "identifier_field_" + pageState.face.kind
                            width: parent.width
                            label: pageState.face.kindLabel
                            icon: pageState.face.kindIcon
                            maxLength: pageState.face.kindMaxLength
                            hideCounter: true
                            autocorrect: false
                            enableSuggestions: false
                            inputMethodHints: pageState.face.kindInputHints
                            supportText: pageState.face.identifierHelp
                            errorText: pageState.identifierError
                            text: pageState.identifier
                            onEdited: t => pageState.identifier = t
                            onSubmitted: passwordField.visible ? passwordField.input.forceActiveFocus() : undefined
                        }

                        QelTextInput {
                            id: passwordField
                            objectName: "passwordRow"
                            inputKey: "passwordField"
                            visible: pageState.face.showPassword
                            width: parent.width
                            label: L10n.pick("密码", "Password")
                            icon: "⚿"
                            obscure: true
                            toggleTooltip: L10n.pick("显示密码", "Show password")
                            maxLength: 64
                            hideCounter: true
                            autocorrect: false
                            enableSuggestions: false
                            supportText: pageState.face.passwordHelp
                            errorText: pageState.passwordError
                            text: pageState.password
                            onEdited: t => pageState.password = t
                            onSubmitted: pageState.face.passwordSubmits ? pageState.submit() : undefined
                        }

                        Loader {
                            width: parent.width
                            active: !pageState.registerMode && pageState.face.showCodeRow
                            visible: active
                            sourceComponent: codeRowComponent
                        }

                        Link {
                            objectName: "useCodeLink"
                            visible: pageState.face.showUseCodeLink
                            anchors.right: parent.right
                            text: pageState.face.useCodeLinkText
                            onClicked: pageState.toggleUseCode()
                        }

                        QelTextInput {
                            objectName: "confirmRow"
                            inputKey: "passwordConfirmField"
                            visible: pageState.face.showConfirm
                            width: parent.width
                            label: L10n.pick("确认密码", "Confirm password")
                            icon: "⚿"
                            obscure: true
                            toggleTooltip: L10n.pick("显示密码", "Show password")
                            maxLength: 64
                            hideCounter: true
                            autocorrect: false
                            enableSuggestions: false
                            errorText: pageState.confirmError
                            text: pageState.passwordConfirm
                            onEdited: t => pageState.passwordConfirm = t
                            onSubmitted: pageState.hasCaptcha ? undefined : pageState.submit()
                        }

                        Loader {
                            width: parent.width
                            active: pageState.hasCaptcha
                            visible: active
                            sourceComponent: captchaRowComponent
                        }

                        Loader {
                            width: parent.width
                            active: pageState.registerMode && pageState.face.showCodeRow
                            visible: active
                            sourceComponent: codeRowComponent
                        }

                        Column {
                            visible: pageState.registerMode
                            width: parent.width
                            Row {
                                spacing: 4
                                CheckBox {
                                    objectName: "termsBox"
                                    checked: pageState.agreed
                                    onToggled: pageState.agreed = checked
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: L10n.pick("我已阅读并同意", "I have read and agree to the ")
                                    textFormat: Text.PlainText
                                    font.pixelSize: QelTheme.text.bodySmall.size
                                    color: QelTheme.scheme.onSurface
                                }
                                Text {
                                    objectName: "termsLink"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: L10n.pick("用户协议与隐私政策", "terms and privacy policy")
                                    textFormat: Text.PlainText
                                    font.pixelSize: QelTheme.text.bodySmall.size
                                    color: QelTheme.scheme.primary
                                    TapHandler { onTapped: pageState.openLegal() }
                                }
                            }
                            Link {
                                objectName: "policyRetry"
                                visible: pageState.face.policyFailed
                                text: L10n.pick("协议加载失败，点此重试", "Could not load policy. Retry")
                                onClicked: pageState.retryPolicy()
                            }
                        }

                        Text {
                            objectName: "authError"
                            visible: pageState.error.length > 0
                            width: parent.width
                            text: pageState.error
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: QelTheme.text.bodyMedium.size
                            color: QelTheme.scheme.error
                        }

                        QelSubmitButton {
                            objectName: "authSubmit"
                            width: parent.width
                            label: pageState.registerMode ? L10n.pick("注册并登录", "Create account") : L10n.pick("登录", "Sign in")
                            busy: pageState.busy
                            enabled: pageState.face.submitEnabled || pageState.busy
                            onPressed: pageState.submit()
                        }

                        Link {
                            objectName: "forgotPassword"
                            visible: pageState.forgotPasswordOffered
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: L10n.pick("忘记登录密码？", "Forgot login password?")
                            onClicked: pageState.openForgotPassword()
                        }

                        Row {
                            visible: pageState.face.registrationOpen
                            anchors.horizontalCenter: parent.horizontalCenter
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: pageState.registerMode ? L10n.pick("已有账号？", "Already have an account?")
                                                         : L10n.pick("还没有账号？", "No account yet?")
                                textFormat: Text.PlainText
                                font.pixelSize: QelTheme.text.bodyMedium.size
                                color: QelInk.secondary
                            }
                            Link {
                                objectName: "switchMode"
                                text: pageState.registerMode ? L10n.pick("登录", "Sign in") : L10n.pick("注册", "Sign up")
                                onClicked: pageState.switchMode()
                            }
                        }
                    }

                    Row {
                        width: parent.width
                        spacing: 6
                        Text {
                            text: "⛨"
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: QelInk.secondary
                        }
                        Text {
                            width: parent.width - 20
                            text: L10n.pick("聊天记录从本机读取，数据处理规则见隐私政策",
                                            "History is read from your device. See the privacy policy for data processing.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: QelInk.secondary
                        }
                    }
                }
            }
        }
    }

    Component {
        id: codeRowComponent
        Row {
            objectName: "codeRow"
            spacing: 8
            QelTextInput {
                inputKey: "verificationCodeField"
                width: parent.width - sendButton.width - 8
                label: L10n.pick("验证码", "Code")
                icon: "⌗"
                maxLength: 6
                hideCounter: true
                inputMethodHints: Qt.ImhDigitsOnly
                errorText: pageState.codeError
                text: pageState.verificationCode
                onEdited: t => pageState.verificationCode = t
                onSubmitted: pageState.submit()
            }
            Link {
                id: sendButton
                objectName: "sendCode"
                anchors.bottom: parent.bottom
                enabled: pageState.countdown === 0 && !pageState.busy
                text: pageState.face.codeButtonText
                onClicked: pageState.sendVerificationCode()
            }
        }
    }

    Component {
        id: captchaRowComponent
        Row {
            objectName: "captchaRow"
            property bool submitsOnEnter: pageState.step === AuthPageState.Form
            spacing: 8
            QelTextInput {
                inputKey: "captchaField"
                width: parent.width - tile.width - 8
                label: L10n.pick("验证码", "Code")
                icon: "⛨"
                hideCounter: true
                errorText: pageState.captchaError
                text: pageState.captchaCode
                onEdited: t => pageState.captchaCode = t
                onSubmitted: parent.submitsOnEnter ? pageState.submit() : undefined
            }
            Rectangle {
                id: tile
                objectName: "captchaTile"
                anchors.bottom: parent.bottom
                width: 120
                height: 56
                radius: 14
                clip: true
                color: QelTheme.scheme.surfaceContainerHigh
                ToolTip.visible: tileHover.hovered
                ToolTip.text: L10n.pick("换一张", "New code")
                Image {
                    id: picture
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    source: pageState.captchaSource
                    cache: false
                    visible: status === Image.Ready
                }
                Text {
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    text: L10n.pick("换一张", "New code")
                    textFormat: Text.PlainText
                    color: QelInk.secondary
                }
                HoverHandler { id: tileHover }
                TapHandler {
                    enabled: !pageState.busy
                    onTapped: pageState.reloadCaptcha()
                }
            }
        }
    }
}
