pragma ComponentBehavior: Bound
import Velmora.Kit

// A page row: on a card of its own unless it sits in a grouped block.
QelListItem {}
