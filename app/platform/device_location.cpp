/*
 * Finds one position by trying sources in a fixed order, each with its own limits on age and
 * accuracy, and throws an ApiException with a code when none will do. DeviceLocation drives the
 * search and a GeoPlatform answers it; cached and fresh fixes alike pass through acceptFix(). The
 * platform is either one that reports itself switched off or one that repeats a fixed place,
 * chosen by the provider from a process-wide setting. That setting therefore has to be made before
 * the provider builds its platform.
 */
#include "platform/device_location.h"

#include "core/api/api_exception.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"

#include <QStringList>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

// The setter and the getter share this one static through the reference. It is built on first use,
// so it does not depend on the order in which globals are initialised.
std::optional<CommunityPosition> &fixedPositionSetting()
{
    static std::optional<CommunityPosition> position;
    return position;
}

// Being noreturn, it can end a coroutine that has no value left to return, as current() does on
// its last line.
[[noreturn]] void locationFailure(const char *code, const char *message)
{
    throw ApiException(QString::fromLatin1(code), QString::fromUtf8(message));
}

double roundedCoordinate(double value)
{
    // For example 31.23456 becomes 31234.56, then 31235, then 31.235, and -31.23456 gives -31.235.
    // A step of 0.001 degrees of latitude is about 110 metres.
    return std::round(value * 1000.0) / 1000.0; // std::round goes half away from zero
}

class UnavailableGeoPlatform final : public GeoPlatform {
public:
    QCoro::Task<bool> serviceEnabled() override { co_return false; }
    QCoro::Task<GeoPermission> permission() override { co_return GeoPermission::Denied; }
    QCoro::Task<GeoPermission> requestPermission() override { co_return GeoPermission::Denied; }
    QCoro::Task<std::optional<GeoFix>> lastKnown() override { co_return std::nullopt; }
    QCoro::Task<GeoFix> currentFix(int) override
    {
        // The co_return below is not reached, but it makes this function a coroutine, so the
        // exception comes out where the task is awaited and not at the call.
        locationFailure("LOCATION_DISABLED", "请先在系统设置中开启定位，也可以手动选择城市");
        co_return GeoFix{};
    }
};

// With no cached position to offer, it sends current() on to the fresh fix, whose present time and
// accuracy of 100 pass the limits there. The clock is held by address and must outlive this
// object.
class FixedGeoPlatform final : public GeoPlatform {
public:
    FixedGeoPlatform(double latitude, double longitude, Clock &clock)
        : m_latitude(latitude), m_longitude(longitude), m_clock(&clock)
    {
    }
    QCoro::Task<bool> serviceEnabled() override { co_return true; }
    QCoro::Task<GeoPermission> permission() override { co_return GeoPermission::WhileInUse; }
    QCoro::Task<GeoPermission> requestPermission() override { co_return GeoPermission::WhileInUse; }
    QCoro::Task<std::optional<GeoFix>> lastKnown() override { co_return std::nullopt; }
    QCoro::Task<GeoFix> currentFix(int) override { co_return GeoFix{m_latitude, m_longitude, 100, m_clock->nowMs()}; }

private:
    double m_latitude;
    double m_longitude;
    Clock *m_clock;
};

// Runs the platform's fix to its end and settles the race with it; a time-out may have
// settled it first.
QCoro::Task<> settleWithFix(std::shared_ptr<GeoPlatform> platform, SharedResult<std::optional<GeoFix>> race)
{
    // The task is started and not awaited, so an exception left to escape would reach nobody.
    // Every failure is passed into the race instead.
    try {
        GeoFix fix = co_await platform->currentFix(DeviceLocation::kPlatformLimitMs);
        race.resolve(fix);
    } catch (...) {
        race.fail(std::current_exception());
    }
}

} // namespace

GeoPlatform::~GeoPlatform() = default;

Json CommunityPosition::toJson() const
{
    return Json{{"latitude", roundedCoordinate(latitude)}, {"longitude", roundedCoordinate(longitude)}};
}

std::shared_ptr<GeoPlatform> unavailableGeoPlatform()
{
    return std::make_shared<UnavailableGeoPlatform>();
}

std::shared_ptr<GeoPlatform> fixedGeoPlatform(double latitude, double longitude, Clock &clock)
{
    return std::make_shared<FixedGeoPlatform>(latitude, longitude, clock);
}

void setFixedDevicePosition(std::optional<CommunityPosition> position)
{
    fixedPositionSetting() = position;
}

std::optional<CommunityPosition> fixedDevicePosition()
{
    return fixedPositionSetting();
}

std::optional<CommunityPosition> parseFixedPosition(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool latOk = false;
    bool lonOk = false;
    const double latitude = parts.at(0).trimmed().toDouble(&latOk);
    const double longitude = parts.at(1).trimmed().toDouble(&lonOk);
    if (!latOk || !lonOk || !std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 ||
        std::abs(longitude) > 180)
        return std::nullopt;
    return CommunityPosition{latitude, longitude};
}

std::optional<CommunityPosition> acceptFix(qint64 fixTimeMs, qint64 maxAgeMs, qint64 nowMs, double latitude,
                                           double longitude, double accuracy, double maxAccuracy)
{
    // The finite tests cannot be dropped: a NaN compares false with everything and would slip
    // through the range checks.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
        return std::nullopt;
    if (!std::isfinite(accuracy) || accuracy < 0 || accuracy > maxAccuracy)
        return std::nullopt;
    // With now at 10,000,000 and a maximum age of 600,000, times from 9,400,000 to 10,600,000
    // pass, both ends included. A fix stamped slightly ahead of this clock is thus still usable.
    if (std::llabs(nowMs - fixTimeMs) > maxAgeMs)
        return std::nullopt;
    return CommunityPosition{latitude, longitude};
}

DeviceLocation::DeviceLocation(std::shared_ptr<GeoPlatform> platform, Clock &clock)
    : m_platform(std::move(platform)), m_clock(&clock)
{
}

QCoro::Task<std::optional<CommunityPosition>> DeviceLocation::lastKnown(qint64 maxAgeMs, double maxAccuracy)
{
    std::optional<GeoFix> fix;
    try {
        fix = co_await m_platform->lastKnown();
    } catch (const ApiException &) {
        // An ApiException carries a code for the caller and goes through; another failure of the
        // cache counts as an empty cache.
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
    if (!fix)
        co_return std::nullopt;
    co_return acceptFix(fix->timestampMs, maxAgeMs, m_clock->nowMs(), fix->latitude, fix->longitude, fix->accuracy,
                        maxAccuracy);
}

QCoro::Task<CommunityPosition> DeviceLocation::current()
{
    // The local copy keeps the platform alive across the waits. The locator itself must also
    // outlive them, as m_clock and m_platform are read again later.
    std::shared_ptr<GeoPlatform> platform = m_platform;
    if (!co_await platform->serviceEnabled())
        locationFailure("LOCATION_DISABLED", "请先在系统设置中开启定位，也可以手动选择城市");
    GeoPermission permission = co_await platform->permission();
    // Only a plain refusal is asked about again. DeniedForever goes straight to the failure below.
    if (permission == GeoPermission::Denied)
        permission = co_await platform->requestPermission();
    if (permission != GeoPermission::WhileInUse && permission != GeoPermission::Always)
        locationFailure("LOCATION_DENIED", "未获得定位权限，可在系统设置中开启，或继续手动选择");

    // Half an hour old at most and accurate to 20 km, which is enough to tell a city.
    if (std::optional<CommunityPosition> recent = co_await lastKnown(1'800'000, 20'000))
        co_return *recent;

    SharedResult<std::optional<GeoFix>> race;
    // The platform is told to give up after 8 seconds and this timer waits 10, so the platform has
    // 2 seconds to report its own time-out first. The timer settles the race with no fix.
    std::unique_ptr<ClockTimer> timeout =
        m_clock->singleShot(std::chrono::milliseconds(kFixWaitMs), [race]() mutable { race.resolve(std::nullopt); });
    (void)settleWithFix(platform, race);
    std::optional<GeoFix> fix;
    try {
        fix = co_await race;
    } catch (const ApiException &) {
        throw;
    } catch (...) {
        // A late, failing or refused fix: the older cache decides.
    }
    timeout.reset();
    // A fix older than 10 minutes or coarser than 20 km is dropped here and treated like a
    // time-out: the search moves on to the older cache.
    if (fix) {
        if (std::optional<CommunityPosition> fresh = acceptFix(fix->timestampMs, 600'000, m_clock->nowMs(),
                                                               fix->latitude, fix->longitude, fix->accuracy, 20'000))
            co_return *fresh;
    }

    // The last resort is looser: up to 3 hours old and 50 km coarse.
    if (std::optional<CommunityPosition> older = co_await lastKnown(10'800'000, 50'000))
        co_return *older;
    locationFailure("LOCATION_TIMEOUT", "暂时没有定位到城市，可以直接选择，或到开阔处再试");
}

const Provider<std::shared_ptr<GeoPlatform>> geoPlatformProvider{
    "geoPlatformProvider", [](Ref &) -> std::shared_ptr<GeoPlatform> {
        // The coordinates are copied into the platform, so a later change of the setting does not
        // move one already made.
        if (const std::optional<CommunityPosition> fixed = fixedDevicePosition())
            return fixedGeoPlatform(fixed->latitude, fixed->longitude, Clock::system());
        return unavailableGeoPlatform();
    }};

const Provider<std::shared_ptr<DeviceLocation>> deviceLocationProvider{
    "deviceLocationProvider", [](Ref &ref) {
        return std::make_shared<DeviceLocation>(ref.watch(geoPlatformProvider), Clock::system());
    }};

} // namespace velmora
