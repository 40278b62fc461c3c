#pragma once

// The platform side of updating: asks the release feed, owns the downloaded installer and
// hands it to the system. `WindowsUpdater` is the only implementation.

#include "core/state/providers.h"
#include "state/updates/client_release.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;

// The version this program is, sent to the feed and compared with releases.
inline constexpr const char *kCurrentClientVersion = "2.7.50";

enum class UpdatePhase { Idle, Downloading, Ready, Permission, Failed };

struct UpdateProgress {
    UpdatePhase phase = UpdatePhase::Idle;
    qint64 received = 0;
    qint64 total = 0; // 0 when no length was declared
    std::optional<QString> message;
    bool operator==(const UpdateProgress &) const = default;
};

class PlatformUpdater {
public:
    using ProgressCallback = std::function<void(const UpdateProgress &)>;
    virtual ~PlatformUpdater();

    virtual bool supported() const = 0;
    // A newer signed release, or none. Fails on time-out, an unexpected status, a malformed
    // answer or an untrusted download link.
    virtual QCoro::Task<std::optional<ClientRelease>> check() = 0;
    // Ready once the installer is downloaded and verified; fails otherwise.
    virtual QCoro::Task<UpdateProgress> download(ClientRelease release, ProgressCallback onProgress) = 0;
    virtual QCoro::Task<UpdateProgress> status() = 0;
    virtual QCoro::Task<> cancel() = 0;
    // Starts the installer and ends the program, or answers why it could not.
    virtual QCoro::Task<UpdateProgress> install() = 0;
    virtual QCoro::Task<> openInstallPermission() = 0;
};

// Shuts the desktop window down before the program ends for the installer; the app root
// supplies the desktop's quit.
extern const Provider<std::function<void()>> appQuitProvider;
// The clock the updater and its controller wait and stamp with.
extern const Provider<Clock *> updateClockProvider;
// One updater for the service client of the moment (rebuilt with it).
extern const Provider<std::shared_ptr<PlatformUpdater>> platformUpdaterProvider;

} // namespace velmora
