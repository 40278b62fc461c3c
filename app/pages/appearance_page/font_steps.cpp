/*
 * Converts between pointer positions and text size steps, with both directions sharing the same
 * inset track, so tapping a tick returns its own step.
 */
#include "pages/appearance_page/font_steps.h"

#include "l10n/localized_pick.h"

#include <algorithm>
#include <cmath>

namespace velmora {

int FontStepsState::stepFromX(double x, double width)
{
    const double span = width - 2 * trackInset;
    // The negated comparison also sends a NaN width to step 0, and the finite check keeps NaN and
    // infinity out of lround.
    if (!(span > 0) || !std::isfinite(x))
        return 0;
    const long step = std::lround((x - trackInset) / span * (steps - 1));
    return int(std::clamp<long>(step, 0, steps - 1));
}

double FontStepsState::tickX(int step, double width)
{
    return trackInset + step * (width - 2 * trackInset) / (steps - 1);
}

double FontStepsState::standardLabelX(double width)
{
    return tickX(standardStep, width) - 40;
}

QString FontStepsState::valueText(int step)
{
    if (step < 0 || step >= steps)
        return {};
    if (step == standardStep)
        return localizedPick("标准", "Standard");
    return QStringLiteral("%1 / %2").arg(step + 1).arg(steps);
}

} // namespace velmora
