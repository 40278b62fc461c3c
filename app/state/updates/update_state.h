#pragma once

// What the screens read of the updater: the stage, the release held, the download's progress,
// and whether this installation can update at all. Until the updater lands its controller
// knows no release and cannot update.

#include "core/state/providers.h"

#include <QString>
#include <optional>

namespace velmora {

enum class UpdateStage { Idle, Checking, Latest, Available, Downloading, Ready, Permission, Installing, Failed };

struct ClientRelease {
    QString version;
    bool operator==(const ClientRelease &) const = default;
};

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

class UpdateController : public Notifier<UpdateState> {
public:
    UpdateState build(Ref &ref) override;
    // Whether this installation's updater can install a release.
    bool canUpdate() const { return false; }
};

extern const NotifierProvider<UpdateController> updateProvider;

} // namespace velmora
