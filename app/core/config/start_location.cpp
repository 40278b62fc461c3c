/*
 * Keeps the start page in one function-local static that getter and setter share; empty until set.
 */
#include "core/config/start_location.h"

namespace velmora {

namespace {
QString &startLocationSetting()
{
    static QString location;
    return location;
}
} // namespace

QString startLocation()
{
    return startLocationSetting();
}

void setStartLocation(const QString &location)
{
    startLocationSetting() = location;
}

} // namespace velmora
