pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmora.Kit
import Velmora.L10n
import Velmora.Ui

// The content of the date or the time dialog: a month calendar whose days outside the
// allowed range are dimmed and refuse taps, or two wheels for the hour and the minute.
Item {
    id: root
    property DateTimeDialogState state: null
    implicitHeight: state && state.timeMode ? wheels.implicitHeight : calendar.implicitHeight

    Column {
        id: calendar
        visible: root.state !== null && !root.state.timeMode
        width: parent.width
        spacing: 6
        Item {
            width: parent.width
            height: 36
            ToolButton {
                objectName: "monthBack"
                anchors.left: parent.left
                text: "‹"
                onClicked: root.state.moveMonth(-1)
            }
            Text {
                anchors.centerIn: parent
                text: root.state ? root.state.monthText : ""
                textFormat: Text.PlainText
                font.pixelSize: QelTheme.text.titleMedium.size
                color: QelTheme.tokens.ink
            }
            ToolButton {
                objectName: "monthForward"
                anchors.right: parent.right
                text: "›"
                onClicked: root.state.moveMonth(1)
            }
        }
        DayOfWeekRow {
            width: parent.width
        }
        MonthGrid {
            id: grid
            objectName: "dateGrid"
            width: parent.width
            month: root.state ? root.state.monthIndex : 0
            year: root.state ? root.state.monthYear : 2000
            delegate: Rectangle {
                id: day
                required property var model
                readonly property bool allowed: root.state !== null && root.state.selectable(model.date)
                readonly property bool chosen: root.state !== null
                    && model.date.getFullYear() === root.state.date.getFullYear()
                    && model.date.getMonth() === root.state.date.getMonth()
                    && model.date.getDate() === root.state.date.getDate()
                implicitWidth: 36
                implicitHeight: 32
                radius: 8
                color: chosen ? QelTheme.scheme.primary : "transparent"
                opacity: model.month === grid.month ? (allowed ? 1 : 0.3) : 0
                Text {
                    anchors.centerIn: parent
                    text: day.model.day
                    font.pixelSize: QelTheme.text.bodyMedium.size
                    color: day.chosen ? QelTheme.scheme.onPrimary : QelTheme.tokens.ink
                }
            }
            onClicked: (date) => root.state.choose(date)
        }
    }

    Row {
        id: wheels
        visible: root.state !== null && root.state.timeMode
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16
        Tumbler {
            objectName: "hourWheel"
            model: 24
            visibleItemCount: 5
            currentIndex: root.state ? root.state.hour : 0
            onCurrentIndexChanged: if (root.state) root.state.hour = currentIndex
            delegate: Text {
                required property int index
                text: (index < 10 ? "0" : "") + index
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: QelTheme.text.titleMedium.size
                color: QelTheme.tokens.ink
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ":"
            font.pixelSize: QelTheme.text.titleMedium.size
            color: QelTheme.tokens.ink
        }
        Tumbler {
            objectName: "minuteWheel"
            model: 60
            visibleItemCount: 5
            currentIndex: root.state ? root.state.minute : 0
            onCurrentIndexChanged: if (root.state) root.state.minute = currentIndex
            delegate: Text {
                required property int index
                text: (index < 10 ? "0" : "") + index
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: QelTheme.text.titleMedium.size
                color: QelTheme.tokens.ink
            }
        }
    }
}
