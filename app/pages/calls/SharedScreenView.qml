pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Pages.Calls

// Another participant's shared screen, embedded in the call screen or filling the window: pan
// and zoom, double-click to zoom on a point, click for the full window, the viewing quality,
// and Esc, the exit button or back to leave it.
Rectangle {
    id: root
    objectName: full ? "sharedScreenFull" : "sharedScreenEmbedded"
    property mediaStreamRef stream
    property string sharerName
    property bool full: false
    // Fill the window (true) or leave it.
    signal fullRequested(bool full)

    color: "black"
    radius: full ? 0 : 12
    clip: true
    focus: full

    SharedScreenViewState {
        id: view
        full: root.full
        sharerName: root.sharerName
        onFullRequested: wanted => root.fullRequested(wanted)
    }

    Keys.onEscapePressed: event => {
        if (root.full) {
            event.accepted = true
            root.fullRequested(false)
        }
    }
    Keys.onBackPressed: event => {
        event.accepted = true
        if (sheet.opened)
            sheet.close()
        else
            root.fullRequested(false)
    }
    Component.onCompleted: if (full) forceActiveFocus()

    Item {
        id: viewport
        anchors.fill: parent
        StreamView {
            id: picture
            objectName: "sharedScreenPicture"
            width: viewport.width
            height: viewport.height
            stream: root.stream
            mirror: false
            cover: false
            transform: [
                Scale { xScale: view.scale; yScale: view.scale },
                Translate { x: view.translateX; y: view.translateY }
            ]
        }
        TapHandler {
            onTapped: view.tap()
            onDoubleTapped: eventPoint => {
                view.doubleTapDown(eventPoint.position.x, eventPoint.position.y)
                view.doubleTap()
            }
        }
        WheelHandler {
            onWheel: event => {
                const next = Math.max(1, Math.min(4, view.scale * (event.angleDelta.y > 0 ? 1.1 : 1 / 1.1)))
                const p = event.position
                const ratio = next / view.scale
                view.setZoom(next, p.x - (p.x - view.translateX) * ratio, p.y - (p.y - view.translateY) * ratio)
            }
        }
        DragHandler {
            target: null
            enabled: view.scale > 1.01
            property point start
            onActiveChanged: if (active) start = Qt.point(view.translateX, view.translateY)
            onTranslationChanged: view.setZoom(view.scale, start.x + translation.x, start.y + translation.y)
        }
    }

    component Badge: Rectangle {
        id: badge
        property string text
        property real widest: 400
        implicitWidth: Math.min(badgeText.implicitWidth + 36, widest)
        implicitHeight: 28
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.54)
        Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "🖵"; textFormat: Text.PlainText; color: "white"; font.pixelSize: 12 }
        Text {
            id: badgeText
            x: 28
            width: badge.width - 36
            anchors.verticalCenter: badge.verticalCenter
            text: badge.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.pixelSize: 12
        }
    }

    // Embedded: the badge, the chip and the full-screen button along the top.
    Row {
        visible: !root.full
        x: 8
        y: 4
        spacing: 8
        // On one line with the taller full-screen button.
        Badge { anchors.verticalCenter: parent.verticalCenter; text: view.badgeText; widest: root.width * 0.6 }
        QualityChip {
            anchors.verticalCenter: parent.verticalCenter
            objectName: "watchQualityChip"
            label: view.qualityLabel
            onTapped: root.pickWatchQuality()
        }
        ToolButton {
            anchors.verticalCenter: parent.verticalCenter
            objectName: "enterFullScreen"
            text: "⛶"
            // White on a dark disc, as the full view's close button: readable on any picture.
            contentItem: Text {
                text: "⛶"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 18
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { implicitWidth: 32; implicitHeight: 32; radius: 16; color: Qt.rgba(0, 0, 0, 0.54) }
            Accessible.name: L10n.pick("全屏", "Full screen")
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("全屏", "Full screen")
            onClicked: root.fullRequested(true)
        }
    }

    // Full: a top bar that hides itself 4 s after it was last shown.
    Rectangle {
        objectName: "sharedScreenTopBar"
        visible: root.full
        width: root.width
        height: topRow.height + 4 + 24
        opacity: view.controlsVisible ? 1 : 0
        enabled: view.controlsVisible
        Behavior on opacity { NumberAnimation { duration: 200 } }
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.54) }
            GradientStop { position: 1; color: "transparent" }
        }
        Row {
            id: topRow
            x: 4
            y: 4
            spacing: 4
            ToolButton {
                objectName: "exitFullScreen"
                contentItem: CallIcon { glyph: CallIcon.Close; size: 20; color: "white" }
                background: Rectangle { implicitWidth: 36; implicitHeight: 36; radius: 18; color: Qt.rgba(0, 0, 0, 0.54) }
                Accessible.name: L10n.pick("退出全屏", "Exit full screen")
                ToolTip.visible: hovered
                ToolTip.text: L10n.pick("退出全屏", "Exit full screen")
                onClicked: root.fullRequested(false)
            }
            Badge { anchors.verticalCenter: parent.verticalCenter; text: view.badgeText; widest: root.width * 0.6 }
            Item { width: 4; height: 1 }
            QualityChip {
                anchors.verticalCenter: parent.verticalCenter
                label: view.qualityLabel
                onTapped: root.pickWatchQuality()
            }
        }
    }

    function pickWatchQuality() {
        view.qualitySheetOpened()
        sheet.open()
    }

    QualitySheet {
        id: sheet
        title: L10n.pick("观看画质", "Viewing quality")
        options: view.qualities
        onChosen: value => {
            view.pickWatchQuality(value)
            view.qualitySheetClosed()
        }
        onCancelled: view.qualitySheetClosed()
    }
}
