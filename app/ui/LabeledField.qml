pragma ComponentBehavior: Bound
import Velmora.Kit

// A form field with an optional label above and an optional note below.
QelField {}
