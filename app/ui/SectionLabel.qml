pragma ComponentBehavior: Bound
import Velmora.Kit

// The caption above a section.
QelSectionHeader {}
