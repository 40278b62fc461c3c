import QtQuick
import QtTest
import Velmora.Ui

// The gallery in a window: the arrow keys stop at either end, a zoomed picture keeps the pager
// still, and paging resets the zoom.
Item {
    id: top
    width: 800
    height: 600

    Component {
        id: galleryView
        MediaGallery {
            width: 800
            height: 600
            chinese: false
        }
    }

    TestCase {
        name: "MediaGallery"
        when: windowShown

        function pictures(n) {
            const items = []
            for (let i = 0; i < n; ++i)
                items.push({ name: i + ".png", path: "/nowhere/" + i + ".png" })
            return items
        }

        function test_arrowKeysStopAtTheEnds() {
            const view = createTemporaryObject(galleryView, top)
            view.gallery.setItemMaps(pictures(3), 0)
            view.forceActiveFocus()
            keyClick(Qt.Key_Left)
            compare(view.gallery.page, 0)
            compare(view.gallery.title, "1 / 3")
            keyClick(Qt.Key_Right)
            tryCompare(view.gallery, "page", 1)
            keyClick(Qt.Key_Right)
            tryCompare(view.gallery, "page", 2)
            keyClick(Qt.Key_Right)
            wait(300)
            compare(view.gallery.page, 2)
            compare(findChild(view, "next").visible, false)
            compare(findChild(view, "previous").visible, true)
        }

        function test_zoomLocksThePager() {
            const view = createTemporaryObject(galleryView, top)
            view.gallery.setItemMaps(pictures(2), 0)
            verify(view.pager.interactive)
            view.gallery.zoomed = true
            verify(!view.pager.interactive)
            view.gallery.pageChanged(1)
            verify(!view.gallery.zoomed)
            verify(view.pager.interactive)
        }

        Component {
            id: likeBar
            Rectangle { objectName: "likeBar"; implicitHeight: 40; color: "white" }
        }

        function test_footerSitsInsetAtTheBottom() {
            const view = createTemporaryObject(galleryView, top, { footerContent: likeBar })
            view.gallery.setItemMaps(pictures(2), 0)
            const bar = findChild(view, "likeBar")
            verify(bar)
            const at = bar.mapToItem(view, 0, 0)
            compare(at.x, 16)
            compare(bar.width, view.width - 32)
            compare(at.y + bar.height, view.height - 16)
        }

        function test_oneItemHasNoTitleOrArrows() {
            const view = createTemporaryObject(galleryView, top)
            view.gallery.setItemMaps(pictures(1), 5)
            compare(view.gallery.title, "")
            compare(findChild(view, "next").visible, false)
            compare(findChild(view, "previous").visible, false)
        }
    }
}
