#pragma once

// Decisions of the kit's navigation chrome.

namespace velmora {

// The highlighted destination: the index clamped to the destinations, 0 when there are none.
int qelClampIndex(int index, int count);
// Windows at least this wide show the side rail instead of the bottom bar.
inline constexpr double kQelRailBreakpoint = 720;
bool qelShowsRail(double width, double breakpoint = kQelRailBreakpoint);
// Tab labels follow the system's text scale up to 1.2.
double qelTabLabelScale(double systemScale);

} // namespace velmora
