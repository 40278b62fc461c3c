pragma ComponentBehavior: Bound
import QtQuick

// Draws its own row instead of being the kit's list item.
Rectangle {
    QelListItem {}
}
