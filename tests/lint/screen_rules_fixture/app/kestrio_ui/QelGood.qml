pragma ComponentBehavior: Bound
import QtQuick

// Was "#FFFFFF" before it read the token.
/* and "#000"
   in a block */
Rectangle {
    color: QelTheme.tokens.raised
    property string link: "https://example.org/#top" // "#ABC"
}
