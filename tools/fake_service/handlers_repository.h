#pragma once

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

namespace velmora::fake {

class FakeService;

// Account, friend, message-action and group operations of the shared repository, over
// state kept in memory (a friend added by one call is listed by the next).
void registerRepositoryHandlers(FakeService &service);

// The directory snapshot of the demo account and the one group model behind it: publish()
// makes a snapshot's groups (and friends) the repository's state and queues it; every
// later group change, remark or unfriend queues it again, newer, as the service's state
// now is.
//
//   FakeDirectory::of(service).failReports = 1;   // the next report fails once (503)
class FakeDirectory : public QObject {
    Q_OBJECT
public:
    static FakeDirectory &of(FakeService &service);

    void publish(std::int64_t owner, Json snapshot);
    // Queues the snapshot again from the current state (no-op before publish), and each
    // other member's that publishFor sent.
    void republish();
    // Another account's snapshot derived from the owner's world: the model's groups it is a
    // member of and the owner's one-to-one rooms with it, for its links alone; then the room
    // history (FakeSync::roomLog) of those rooms it has not been sent. No-op for the owner or
    // before publish.
    void publishFor(std::int64_t viewer);
    Json snapshotFor(std::int64_t viewer) const; // {"rooms", "people", "groups"}
    // From now on every account but the owner gets publishFor at each sync start.
    void shareWithMembers();

    std::int64_t owner = 0;
    Json snapshot;
    int failReports = 0;
    // The next scheduled texts refused with CHAT_SEND_EXPIRED (also /_fake/schedules/switch?expire=N).
    int expireSchedules = 0;
    QList<Json> reports;  // report bodies, as received
    QList<Json> invites;  // invite bodies, as received

private:
    explicit FakeDirectory(FakeService &service);
    FakeService &m_service;
    std::map<std::int64_t, qsizetype> m_viewers; // viewer -> roomLog entries gone through
};

// Puts the model's group (one of the demo data set) in the owner's directory and queues the
// snapshot again; nothing before publish or for a group the model does not hold.
void addGroupRoom(FakeService &service, std::int64_t roomId);

// The code of a group of the model, made (by its first member, without an end) when it has
// none; none for a group the model does not hold or that has no members.
std::optional<QString> groupCodeOf(FakeService &service, std::int64_t roomId);

// Loads users, contacts, groups, devices and authorized programs from a JSON file (the
// shape of demo_data.json). Returns false when the file cannot be read or parsed.
bool loadRepositoryData(FakeService &service, const QString &path);

} // namespace velmora::fake
