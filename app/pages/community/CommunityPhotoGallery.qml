pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Community

// A post's photos at full size, one page each, with the like pill when the list that opened
// it can like.
MediaGallery {
    id: root
    objectName: "communityPhotoGallery"
    property double postId: 0
    property int startIndex: 0
    property QtObject source: null
    chinese: L10n.chinese

    CommunityGalleryState {
        id: galleryState
        postId: root.postId
        startIndex: root.startIndex
        source: root.source
    }
    gallery: galleryState.gallery
    closeAction: () => Views.popPage()
    // (A property, not a signal: set once the gallery is made.)
    Component.onCompleted: root.onPictureTap = () => Views.popPage()
    Keys.onEscapePressed: Views.popPage()

    // By their files: the pager makes them in its own context, which Qt 6.4 refuses for a
    // component declared in this bound file.
    delegateContext: galleryState
    pageDelegate: Qt.createComponent("CommunitySlide.qml")
    footerContent: Qt.createComponent("GalleryLike.qml")
}
