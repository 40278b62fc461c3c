#include "pages/home/font_steps.h"

#include "l10n/localized_pick.h"

#include <algorithm>
#include <cmath>

namespace velmora {

int FontStepsLogic::stepFromX(double x, double width)
{
    const double span = width - 2 * trackInset;
    if (!(span > 0) || !std::isfinite(x))
        return 0;
    const long step = std::lround((x - trackInset) / span * (steps - 1));
    return int(std::clamp<long>(step, 0, steps - 1));
}

double FontStepsLogic::tickX(int step, double width)
{
    return trackInset + step * (width - 2 * trackInset) / (steps - 1);
}

double FontStepsLogic::standardLabelX(double width)
{
    return tickX(standardStep, width) - 40;
}

QString FontStepsLogic::valueText(int step)
{
    if (step < 0 || step >= steps)
        return {};
    if (step == standardStep)
        return localizedPick("标准", "Standard");
    return QStringLiteral("%1 / %2").arg(step + 1).arg(steps);
}

} // namespace velmora
