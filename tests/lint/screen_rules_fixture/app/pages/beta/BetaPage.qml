import QtQuick
import Velmora.Pages.Alpha

Item {}
