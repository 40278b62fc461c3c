pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui
import Velmora.Pages.Profile

// The crop page: drag and zoom the picture under the square frame; Done answers the square
// (in the picture's pixels), Cancel and back answer nothing.
Page {
    id: page
    objectName: "avatarCropPage"
    property var source

    AvatarCropPageState { id: pageState; source: page.source }

    background: Rectangle { color: "black" }

    Item {
        id: area
        objectName: "avatarCropArea"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        clip: true
        onWidthChanged: pageState.setArea(width, height)
        onHeightChanged: pageState.setArea(width, height)
        Component.onCompleted: pageState.setArea(width, height)

        CropPicture {
            objectName: "avatarCropPicture"
            crop: pageState
            x: pageState.picture.x
            y: pageState.picture.y
            width: pageState.picture.width
            height: pageState.picture.height
        }
        // Everything outside the frame darkened, and a 1-pixel outline inside its edge.
        Rectangle { color: Qt.rgba(0, 0, 0, 0.6); x: 0; y: 0; width: area.width; height: pageState.frame.y }
        Rectangle {
            color: Qt.rgba(0, 0, 0, 0.6)
            x: 0; y: pageState.frame.y + pageState.frame.height
            width: area.width; height: Math.max(0, area.height - y)
        }
        Rectangle {
            color: Qt.rgba(0, 0, 0, 0.6)
            x: 0; y: pageState.frame.y; width: pageState.frame.x; height: pageState.frame.height
        }
        Rectangle {
            color: Qt.rgba(0, 0, 0, 0.6)
            x: pageState.frame.x + pageState.frame.width; y: pageState.frame.y
            width: Math.max(0, area.width - x); height: pageState.frame.height
        }
        Rectangle {
            objectName: "avatarCropFrame"
            x: pageState.frame.x; y: pageState.frame.y
            width: pageState.frame.width; height: pageState.frame.height
            color: "transparent"
            border.color: "white"
            border.width: 1
        }
        Text {
            x: 16
            width: area.width - 32
            y: pageState.hintY
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: L10n.pick("拖动、缩放图片，选择头像显示的区域", "Drag and zoom to choose what your avatar shows")
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        QelSpinner {
            anchors.centerIn: parent
            size: 36
            color: "white"
            visible: !pageState.ready
        }

        DragHandler {
            id: drag
            target: null
            onActiveChanged: active ? pageState.beginGesture(centroid.position.x, centroid.position.y)
                                    : pageState.endGesture()
            onCentroidChanged: if (active) pageState.updateGesture(centroid.position.x, centroid.position.y, 1)
        }
        PinchHandler {
            target: null
            onActiveChanged: active ? pageState.beginGesture(centroid.position.x, centroid.position.y)
                                    : pageState.endGesture()
            onActiveScaleChanged: if (active) pageState.updateGesture(centroid.position.x, centroid.position.y, activeScale)
        }
        WheelHandler {
            target: null
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => pageState.wheel(point.position.x, point.position.y, -event.angleDelta.y)
        }
    }

    Item {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
        Button {
            objectName: "avatarCropCancel"
            flat: true
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Text {
                text: L10n.pick("取消", "Cancel")
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: Views.popPage()
        }
        Button {
            objectName: "avatarCropDone"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: Math.max(88, implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
            enabled: pageState.ready
            text: L10n.pick("完成", "Done")
            onClicked: Views.popPage(pageState.result())
        }
    }
}
