#pragma once

// What the screens read of the updater, and `UpdateController`, which drives the platform
// updater one stage at a time: a result of an operation that was superseded (by a newer
// check, download or cancel) is dropped.

#include "core/state/providers.h"
#include "state/updates/client_release.h"
#include "state/updates/platform_updater.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

class ClockTimer;

enum class UpdateStage { Idle, Checking, Latest, Available, Downloading, Ready, Permission, Installing, Failed };

struct UpdateState {
    UpdateStage stage = UpdateStage::Idle;
    std::optional<ClientRelease> release;
    qint64 received = 0;
    qint64 total = 0;
    std::optional<QString> reason;
    bool operator==(const UpdateState &) const = default;

    // A release is held and the user was not told that there is none newer.
    bool available() const { return release.has_value() && stage != UpdateStage::Latest; }
};

// No check runs and no second download starts in these.
bool isBusyStage(UpdateStage stage);

class UpdateController : public Notifier<UpdateState> {
public:
    static constexpr qint64 checkIntervalMs = 21'600'000;
    static constexpr std::chrono::milliseconds pollInterval{1'500};

    ~UpdateController() override;
    UpdateState build(Ref &ref) override;

    QCoro::Task<> check(bool manual = false);
    QCoro::Task<> download();
    QCoro::Task<> refresh();
    QCoro::Task<> retry();
    // False, changing nothing, while a call is under way.
    QCoro::Task<bool> install(bool inCall);
    QCoro::Task<> cancel();
    QCoro::Task<> restore();
    QCoro::Task<> openInstallPermission();

    void setActive(bool active);
    bool active() const { return m_active; }
    bool shouldPrompt() const;
    void markDismissed();
    bool isDue() const;
    bool supported() const;

    // Brings the state in line with what the platform reported.
    void apply(const UpdateProgress &progress, std::optional<ClientRelease> release);
    void apply(const UpdateProgress &progress) { apply(progress, state().release); }

private:
    void cancelPoll();
    void setStage(UpdateStage stage, std::optional<ClientRelease> release, qint64 received = 0, qint64 total = 0,
                  std::optional<QString> reason = std::nullopt);
    std::shared_ptr<UpdateController> self();

    std::shared_ptr<PlatformUpdater> m_updater;
    Clock *m_clock = nullptr;
    std::unique_ptr<ClockTimer> m_pollTimer;
    quint64 m_generation = 0;
    // The generation of the download in flight, 0 when none.
    quint64 m_downloading = 0;
    bool m_active = true;
};

extern const NotifierProvider<UpdateController> updateProvider;

} // namespace velmora
