#pragma once

// One coarse position of the device, taken only when a screen asks (after the user agreed)
// and never followed: a recent cached position first, then one fresh fix of bounded time,
// then an older cached one. Positions are never logged or stored.

#include "core/json/json.h"
#include "core/state/providers.h"

#include <QtGlobal>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;

struct CommunityPosition {
    double latitude = 0;
    double longitude = 0;
    // {"latitude", "longitude"}, each rounded half away from zero to 3 decimals.
    Json toJson() const;
    bool operator==(const CommunityPosition &) const = default;
};

// A position as the platform reports it.
struct GeoFix {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0; // horizontal, metres
    qint64 timestampMs = 0;
};

enum class GeoPermission { Denied, DeniedForever, WhileInUse, Always };

// The platform's geolocation service: the five operations the locator uses.
class GeoPlatform {
public:
    virtual ~GeoPlatform();
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual QCoro::Task<GeoPermission> permission() = 0;
    virtual QCoro::Task<GeoPermission> requestPermission() = 0;
    virtual QCoro::Task<std::optional<GeoFix>> lastKnown() = 0;
    // One fix with medium accuracy and no distance filter, within the platform's own limit.
    virtual QCoro::Task<GeoFix> currentFix(int timeLimitMs) = 0;
};

// This desktop has no location service: it is reported off.
std::shared_ptr<GeoPlatform> unavailableGeoPlatform();
// A service that always fixes the given place (100 m accuracy, at the clock's present time);
// for a machine without one, given by the runner's --fixed-position.
std::shared_ptr<GeoPlatform> fixedGeoPlatform(double latitude, double longitude, Clock &clock);

// The position the runner was told to report, set once at start-up; none by default.
void setFixedDevicePosition(std::optional<CommunityPosition> position);
std::optional<CommunityPosition> fixedDevicePosition();
// "LAT,LON" with |LAT| <= 90 and |LON| <= 180, else none.
std::optional<CommunityPosition> parseFixedPosition(const QString &text);

// The position when the fix is finite, in range, accurate enough and no further from now (in
// either direction) than the maximum age; else none.
std::optional<CommunityPosition> acceptFix(qint64 fixTimeMs, qint64 maxAgeMs, qint64 nowMs, double latitude,
                                           double longitude, double accuracy, double maxAccuracy);

class DeviceLocation {
public:
    static constexpr int kPlatformLimitMs = 8000;
    static constexpr int kFixWaitMs = 10000;

    DeviceLocation(std::shared_ptr<GeoPlatform> platform, Clock &clock);
    // One position, or ApiException LOCATION_DISABLED, LOCATION_DENIED or LOCATION_TIMEOUT.
    QCoro::Task<CommunityPosition> current();
    QCoro::Task<std::optional<CommunityPosition>> lastKnown(qint64 maxAgeMs, double maxAccuracy);

private:
    std::shared_ptr<GeoPlatform> m_platform;
    Clock *m_clock;
};

// The platform the locator asks (the fixed one when the runner was given a position).
extern const Provider<std::shared_ptr<GeoPlatform>> geoPlatformProvider;
extern const Provider<std::shared_ptr<DeviceLocation>> deviceLocationProvider;

} // namespace velmora
