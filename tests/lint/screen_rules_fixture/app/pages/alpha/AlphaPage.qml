pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Alpha
// import Velmora.Pages.Beta

Item {}
