pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Alpha

Item {
    AsyncView {
        content: Component { Item {} }
    }
}
