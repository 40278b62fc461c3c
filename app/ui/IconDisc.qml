pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A tinted icon tile.
QelIconBadge {}
