pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// "Couldn't load" with the failure's text and a Retry button (disabled without `retry`).
EmptyState {
    id: root
    property failure failure
    // A function run by Retry, or null.
    property var retry: null
    readonly property string failureText: L10n.language.length >= 0 ? Views.failureText(failure) : ""
    icon: "☁"
    title: L10n.pick("加载失败", "Couldn't load")
    message: failureText

    TonalButton {
        objectName: "retryButton"
        text: L10n.pick("重试", "Retry")
        enabled: typeof root.retry === "function"
        onClicked: {
            const retry = root.retry
            if (typeof retry === "function")
                retry()
        }
    }
}
