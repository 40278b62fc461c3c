pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// A community screen that could not load: the failure's text (the module text when the city
// service is not installed) and Retry.
EmptyState {
    id: root
    objectName: "communityFailure"
    property string failureText
    signal retry()
    icon: "☁"
    title: L10n.pick("加载失败", "Couldn't load")
    message: root.failureText

    TonalButton {
        objectName: "communityRetry"
        text: L10n.pick("重试", "Retry")
        onClicked: root.retry()
    }
}
