import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Pages.SignIn

// The second step of a sign-in, inside the sign-in card.
Column {
    id: root
    required property LoginVerificationState verification
    // The page's picture-code row, shown in the multi-factor step when the page holds one.
    property Component captchaRow
    readonly property LoginVerificationState v: verification
    spacing: 12

    component Link: Button {
        flat: true
        font.pixelSize: QelTheme.text.bodyMedium.size
        palette.buttonText: QelTheme.scheme.primary
    }

    Connections {
        target: root.v
        function onFocusCode() { focusCodeLater.restart() }
        // Written on each change rather than bound: the cells' own filter writes their text,
        // which would end a binding, and a cleared code would then stay in the cells.
        function onChanged() { if (codeInput.text !== root.v.code) codeInput.text = root.v.code }
    }

    // Focus moves after the field is laid out in this frame.
    Timer {
        id: focusCodeLater
        interval: 0
        onTriggered: if (codeInput.visible) codeInput.input.forceActiveFocus()
    }
    Timer {
        id: focusRecoveryLater
        interval: 0
        onTriggered: recoveryField.input.forceActiveFocus()
    }

    Row {
        width: parent.width
        spacing: 12
        Rectangle {
            width: 44
            height: 44
            radius: 22
            color: Qt.alpha(QelTheme.scheme.primary, 0.12)
            Text {
                anchors.centerIn: parent
                text: root.v.methodIcon
                textFormat: Text.PlainText
                font.pixelSize: 22
                color: QelTheme.scheme.primary
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 44 - 12 - (badge.visible ? badge.width + 12 : 0)
            text: L10n.pick("验证本次登录", "Verify this sign-in")
            textFormat: Text.PlainText
            font.pixelSize: QelTheme.text.titleMedium.size
            font.weight: Font.DemiBold
            color: QelTheme.scheme.onSurface
        }
        Rectangle {
            id: badge
            objectName: "expiryBadge"
            visible: root.v.showBadge
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 16
            height: 26
            radius: 13
            color: QelTheme.scheme.surfaceContainerHigh
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: root.v.badgeText
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: QelTheme.text.labelLarge.size
                color: root.v.badgeUrgent ? QelTheme.scheme.error : QelInk.secondary
            }
        }
    }

    Text {
        objectName: "verificationHint"
        width: parent.width
        text: root.v.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelInk.secondary
    }

    Column {
        objectName: "methodRows"
        visible: root.v.showMethods
        width: parent.width
        spacing: 6
        Repeater {
            model: root.v.methods
            Rectangle {
                id: row
                required property var modelData
                objectName: "method_" + modelData.value
                width: parent.width
                height: 52
                radius: 12
                color: modelData.selected ? Qt.alpha(QelTheme.scheme.primary, 0.08) : QelTheme.scheme.surfaceContainerLow
                opacity: root.v.busy ? 0.6 : 1
                Row {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Rectangle {
                        width: 34
                        height: 34
                        radius: 10
                        color: Qt.alpha(QelTheme.scheme.primary, 0.12)
                        Text {
                            anchors.centerIn: parent
                            text: row.modelData.icon
                            textFormat: Text.PlainText
                            color: QelTheme.scheme.primary
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: row.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodyLarge.size
                            color: QelTheme.scheme.onSurface
                        }
                        Text {
                            visible: text.length > 0
                            text: row.modelData.detail
                            textFormat: Text.PlainText
                            font.pixelSize: QelTheme.text.bodySmall.size
                            color: QelInk.secondary
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    QelIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.modelData.selected
                        glyph: QelIcon.Check
                        size: 20
                        color: QelTheme.scheme.primary
                    }
                    Link {
                        objectName: "resend"
                        visible: row.modelData.selected && root.v.resendOffered && root.v.resendIn < 1
                        enabled: !root.v.busy
                        text: L10n.pick("重新发送", "Resend")
                        onClicked: root.v.select(row.modelData.value)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.modelData.selected && root.v.resendOffered && root.v.resendIn >= 1
                        text: L10n.pick("重新发送 (" + root.v.resendIn + "s)", "Resend (" + root.v.resendIn + "s)")
                        textFormat: Text.PlainText
                        color: QelInk.secondary
                    }
                }
                TapHandler {
                    enabled: !root.v.busy && !row.modelData.selected
                    onTapped: root.v.select(row.modelData.value)
                }
            }
        }
    }

    Loader {
        width: parent.width
        active: root.v.captchaShown && root.captchaRow !== null
        visible: active
        sourceComponent: root.captchaRow
    }

    Row {
        visible: root.v.methodChosen && root.v.expired
        spacing: 6
        Text { text: "⏱"; textFormat: Text.PlainText; color: QelTheme.scheme.error }
        Text {
            objectName: "expiredText"
            text: L10n.pick("本次验证已过期，请重新登录。", "This verification has expired. Sign in again.")
            textFormat: Text.PlainText
            color: QelTheme.scheme.error
        }
    }

    QelTextInput {
        id: recoveryField
        objectName: "recoveryRow"
        inputKey: "device-login-recovery"
        visible: root.v.methodChosen && !root.v.expired && root.v.recoveryMode
        enabled: !root.v.busy
        width: parent.width
        label: L10n.pick("恢复码", "Recovery code")
        maxLength: 40
        hideCounter: true
        autocorrect: false
        enableSuggestions: false
        capitalizeCharacters: true
        text: root.v.recovery
        onEdited: t => root.v.recovery = t
        onSubmitted: root.v.submit()
        onVisibleChanged: if (visible) focusRecoveryLater.restart()
    }

    QelCodeInput {
        id: codeInput
        inputKey: "device-login-code"
        visible: root.v.methodChosen && !root.v.expired && !root.v.recoveryMode
        enabled: !root.v.busy
        width: parent.width
        length: 6
        error: root.v.errorLine.length > 0
        semanticLabel: L10n.pick("6 位验证码", "6-digit code")
        Component.onCompleted: text = root.v.code
        onTextChanged: if (text !== root.v.code) root.v.code = text
    }

    Link {
        objectName: "recoveryToggle"
        visible: root.v.methodChosen && !root.v.expired && root.v.showRecoveryToggle
        enabled: !root.v.busy
        text: root.v.recoveryMode ? L10n.pick("使用验证码", "Use a code") : L10n.pick("使用恢复码", "Use a recovery code")
        onClicked: root.v.toggleRecovery()
    }

    Text {
        objectName: "verificationError"
        visible: root.v.errorLine.length > 0
        width: parent.width
        text: root.v.errorLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: QelTheme.text.bodyMedium.size
        color: QelTheme.scheme.error
    }

    QelSubmitButton {
        objectName: "verifySubmit"
        visible: root.v.methodChosen
        width: parent.width
        label: root.v.expired ? L10n.pick("重新登录", "Sign in again") : L10n.pick("验证并登录", "Verify and sign in")
        busy: root.v.busy
        enabled: root.v.submitEnabled || root.v.busy
        onPressed: root.v.submit()
    }

    Link {
        objectName: "startAgain"
        enabled: !root.v.busy
        anchors.horizontalCenter: parent.horizontalCenter
        text: L10n.pick("返回重新登录", "Start again")
        onClicked: root.v.restart()
    }
}
