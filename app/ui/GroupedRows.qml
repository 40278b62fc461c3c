pragma ComponentBehavior: Bound
import Velmora.Kit

// Page rows grouped the app's way: labelled fields are set off by 16-pixel gaps, other rows of
// a block by dividers.
QelGroupedRows {
    usesSpacing: true
}
