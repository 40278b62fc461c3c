pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Kit

// An icon tile, a title, an optional message and an optional action, centred.
QelEmptyState {}
