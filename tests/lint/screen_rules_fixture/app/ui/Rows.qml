pragma ComponentBehavior: Bound
import Velmora.Kit

Column {
    QelListItem { qelRowKind: "other" }
}
