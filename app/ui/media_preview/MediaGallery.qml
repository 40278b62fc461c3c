import QtQuick
import QtQuick.Controls.Basic
import Velmora.Ui

// Pages of pictures and videos on black, one at a time: swipe, the arrow keys or the arrow
// buttons change the page ("i / n" in the bar); a zoomed picture keeps the pager still; only
// the current page plays its video. `gallery` holds the items, the page and each page's turns.
Page {
    id: root
    property GalleryState gallery: GalleryState {}
    // A function: the bar shows a close button that calls it.
    property var closeAction: null
    // A function called when a picture is tapped (the page that pushed the gallery closes it).
    property var onPictureTap: null
    // Replaces the default page when set; it gets `pageIndex`.
    property Component pageDelegate: null
    // Pinned over the bottom of the pages across the width, 16 pixels in from the sides and
    // the bottom (a like bar, say); none by default.
    property Component footerContent: null
    // Handed as `context` to the items of pageDelegate and footerContent, when set.
    property var delegateContext: null
    property alias host: actions.host
    property alias chinese: actions.chinese
    readonly property alias pager: pager
    readonly property alias actionsState: actions
    background: Rectangle { color: "black" }
    focus: true
    Component.onCompleted: forceActiveFocus()

    function step(delta) {
        const target = root.gallery.stepTarget(delta)
        if (target >= 0)
            pager.currentIndex = target
    }
    Keys.onPressed: (event) => {
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
            return
        if (event.key === Qt.Key_Left) {
            root.step(-1)
            event.accepted = true
        } else if (event.key === Qt.Key_Right) {
            root.step(1)
            event.accepted = true
        }
    }

    MediaActions { id: actions }

    header: MediaBar {
        actionsState: actions
        title: root.gallery.title
        closeAction: root.closeAction
        MediaBarButton {
            objectName: "rotate"
            visible: root.gallery.currentHasPicture
            glyph: "⟳"
            label: actions.texts.rotate
            onClicked: root.gallery.rotate()
        }
        MediaBarButton {
            id: shareButton
            objectName: "share"
            visible: root.gallery.currentHasPicture
            enabled: !actions.busy
            glyph: "⇪"
            label: actions.texts.share
            onClicked: {
                const item = root.currentItem()
                actions.sharePicture(item.path, item.bytes, item.name, shareButton)
            }
        }
        MediaBarButton {
            objectName: "saveVideo"
            visible: root.gallery.currentHasVideo
            glyph: "⤓"
            label: actions.texts.saveAs
            onClicked: { const item = root.currentItem(); actions.saveVideo(item.path, item.name) }
        }
        MediaBarButton {
            objectName: "saveAs"
            visible: root.gallery.currentHasPicture
            enabled: !actions.busy
            glyph: "⤓"
            label: actions.texts.saveAs
            onClicked: { const item = root.currentItem(); actions.savePicture(item.path, item.bytes, item.name) }
        }
    }

    function currentItem() {
        return { path: root.gallery.currentPath, bytes: root.gallery.currentBytes, name: root.gallery.currentName }
    }

    ListView {
        id: pager
        objectName: "pager"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 220
        highlightMoveVelocity: -1
        boundsBehavior: Flickable.StopAtBounds
        interactive: !root.gallery.zoomed
        clip: true
        model: root.gallery
        currentIndex: root.gallery.page
        onCurrentIndexChanged: if (currentIndex >= 0) root.gallery.pageChanged(currentIndex)

        delegate: Item {
            id: page
            required property int index
            required property string name
            required property string path
            required property var bytes
            required property bool video
            required property bool hasSource
            required property int turns
            required property bool current
            required property bool hasBytes
            width: pager.width
            height: pager.height

            Loader {
                anchors.fill: parent
                active: root.pageDelegate !== null
                sourceComponent: root.pageDelegate
                onLoaded: {
                    if (root.delegateContext !== null)
                        item.context = root.delegateContext
                    item.pageIndex = page.index
                }
            }
            Loader {
                anchors.fill: parent
                active: root.pageDelegate === null
                sourceComponent: page.video ? (page.current && page.hasSource ? videoPage : placeholder)
                                            : (page.hasSource ? picturePage : brokenPicture)
            }
            Component {
                id: videoPage
                VideoViewer {
                    path: page.path
                    name: page.name
                    autoplay: true
                    embedded: true
                    host: actions.host
                    chinese: actions.chinese
                }
            }
            Component {
                id: placeholder
                Rectangle {
                    objectName: "videoPlaceholder"
                    color: "black"
                    Text {
                        anchors.centerIn: parent
                        text: "▶"
                        color: "white"
                        opacity: 0.7
                        font.pixelSize: 72
                    }
                }
            }
            Component {
                id: brokenPicture
                Rectangle {
                    objectName: "brokenPicture"
                    color: "black"
                    Text {
                        anchors.centerIn: parent
                        text: "⊘"
                        color: "white"
                        opacity: 0.7
                        font.pixelSize: 48
                    }
                }
            }
            Component {
                id: picturePage
                ZoomableMedia {
                    objectName: "pageZoom"
                    quarterTurns: page.turns
                    onZoomedChanged: if (page.current && zoomed !== root.gallery.zoomed) root.gallery.zoomed = zoomed
                    onTapped: { const tap = root.onPictureTap; if (typeof tap === "function") tap() }
                    MediaPicture {
                        anchors.fill: parent
                        path: page.hasBytes ? "" : page.path
                        bytes: page.hasBytes ? page.bytes : new ArrayBuffer(0)
                        quarterTurns: page.turns
                    }
                }
            }
        }
    }

    Loader {
        objectName: "galleryFooter"
        active: root.footerContent !== null
        sourceComponent: root.footerContent
        onLoaded: if (root.delegateContext !== null) item.context = root.delegateContext
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
    }

    GalleryArrow {
        objectName: "previous"
        visible: root.gallery.showPrevious
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        glyph: "‹"
        label: actions.texts.previous
        onClicked: root.step(-1)
    }
    GalleryArrow {
        objectName: "next"
        visible: root.gallery.showNext
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        glyph: "›"
        label: actions.texts.next
        onClicked: root.step(1)
    }

    component GalleryArrow: ToolButton {
        id: arrow
        property string glyph: ""
        property string label: ""
        implicitWidth: 52
        implicitHeight: 52
        Accessible.name: arrow.label
        ToolTip.visible: hovered
        ToolTip.text: arrow.label
        contentItem: Text {
            text: arrow.glyph
            color: "white"
            font.pixelSize: 36
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle { radius: width / 2; color: arrow.down ? "#99000000" : "#66000000" }
    }
}
