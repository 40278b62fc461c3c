/*
 * Clamps a destination index, picks rail or bar by width, and caps the tab label scale.
 */
#include "kestrio_ui/navigation.h"

#include <algorithm>

namespace velmora {

int qelClampIndex(int index, int count)
{
    // An empty count is caught first, as std::clamp is undefined when its upper bound is below the
    // lower.
    return count <= 0 ? 0 : std::clamp(index, 0, count - 1);
}

bool qelShowsRail(double width, double breakpoint)
{
    return width >= breakpoint;
}

double qelTabLabelScale(double systemScale)
{
    return std::min(systemScale, 1.2);
}

} // namespace velmora
