pragma ComponentBehavior: Bound
import Velmora.Kit

QelGroup {
    QelListItem { qelRowKind: QelLayout.Label }
}
