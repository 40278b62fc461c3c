import QtQuick
import Velmora.Kit
import Velmora.L10n

// "/sign-in" and "/sign-up" until the sign-in page lands.
Rectangle {
    objectName: "signInPlaceholder"
    color: QelTheme.comp.pageBackground

    QelEmptyState {
        anchors.fill: parent
        icon: "栖"
        title: L10n.pick("登录", "Sign in")
        message: L10n.pick("此版本还没有登录页面。", "This build has no sign-in page yet.")
    }
}
