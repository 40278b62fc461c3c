pragma ComponentBehavior: Bound
import QtQuick

Item {}
