pragma ComponentBehavior: Bound
import QtQuick
import Velmora.Pages.Applications

// The certification state of an application record as a tag (ApplicationViews.certificationTag).
Tag {
    property applicationTag tag
    label: tag.label
    tone: tag.tone
    icon: tag.certified ? "✔" : ""
}
