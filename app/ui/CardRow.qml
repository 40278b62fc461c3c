pragma ComponentBehavior: Bound
import Velmora.Kit

// One row of a lazily built grouped list.
QelCardRow {}
