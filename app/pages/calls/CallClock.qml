pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Calls

// How long the call has run: "05:09", "1:02:05"; redrawn every second.
Text {
    id: root
    // Milliseconds since the Unix epoch at which the call connected.
    property double startedAt: 0
    objectName: "callClock"
    CallClockState { id: clock; startedAt: root.startedAt }
    text: clock.text
    textFormat: Text.PlainText
}
