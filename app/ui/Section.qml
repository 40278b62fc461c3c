pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// A grouped block of rows on a card (the kit's group).
QelGroup {
    usesSpacing: true
}
