pragma ComponentBehavior: Bound
import QtQuick

Rectangle {
    color: QelTheme.tokens.dark ? "#FF20212C" : QelTheme.tokens.raised
}
