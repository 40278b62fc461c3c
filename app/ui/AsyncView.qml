import QtQuick
import Velmora.Ui

// Picks the face of an asynchronous value: the spinner while loading, the failure with
// Retry, the empty view (nothing at all without one) or the content.
Item {
    id: root
    property asyncFace face
    property Component content: null
    property Component empty: null
    // A function run by Retry, or null (Retry is then disabled).
    property var retry: null
    readonly property Item item: loader.item as Item

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.face.kind === AsyncFace.Loading ? loading
                       : root.face.kind === AsyncFace.Error ? failed
                       : root.face.kind === AsyncFace.Empty ? root.empty
                       : root.content
        onLoaded: {
            if (sourceComponent !== failed)
                return
            item.failure = Qt.binding(() => root.face.failure)
            item.retry = Qt.binding(() => root.retry)
        }
    }
    Component { id: loading; LoadingState {} }
    Component { id: failed; FailureState {} }
}
