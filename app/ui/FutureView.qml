import QtQuick
import Velmora.Ui

// The faces of a plain future: the error (the caller's error view, else the failure with a
// Retry that is always enabled), the loading view, then the empty view or the content.
Item {
    id: root
    property FutureState future: null
    property Component content: null
    property Component empty: null
    property Component loading: null
    // function(value) → bool
    property var isEmpty: null
    // function(failure) → Component or null
    property var errorBuilder: null
    property var retry: null
    property asyncFace noFuture
    readonly property bool valueIsEmpty: future !== null && (future.done || future.hasData)
                                         && applied(isEmpty, future.value) === true
    readonly property asyncFace face: future ? Views.futureFace(future.done, future.hasData, future.failure, valueIsEmpty)
                                             : noFuture
    readonly property Component errorView: face.kind === AsyncFace.Error ? applied(errorBuilder, face.failure) || null
                                                                          : null
    readonly property Item item: loader.item as Item

    // The caller's function of one argument, or undefined when none is given.
    function applied(f, argument) {
        return typeof f === "function" ? f(argument) : undefined
    }

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: !root.future ? null
                       : root.face.kind === AsyncFace.Error ? (root.errorView || failed)
                       : root.face.kind === AsyncFace.Loading ? (root.loading || spinner)
                       : root.face.kind === AsyncFace.Empty ? root.empty
                       : root.content
        onLoaded: {
            if (sourceComponent === failed) {
                item.failure = Qt.binding(() => root.face.failure)
                // Retry is always enabled here, even when it does nothing.
                item.retry = Qt.binding(() => typeof root.retry === "function" ? root.retry : function() {})
            } else if (item.hasOwnProperty("value")) {
                item.value = Qt.binding(() => root.future ? root.future.value : undefined)
            }
        }
    }
    Component { id: spinner; LoadingState {} }
    Component { id: failed; FailureState {} }
}
