#pragma once

// The people a friend request can go to and the answers of the friend-privacy service:
// who the service resolved (with the proof a request must carry), the user's settings and
// the pages of the block list.

#include "core/json/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

// The person a friend request goes to. `addProof` is what the service issued when it
// resolved the person through a way they allow; a request without one is refused.
struct FoundUser {
    qint64 id = 0;
    QString name;
    QString avatar;
    QString signature;
    QString addProof;

    // {"user": {"id", "name", "avatar", "signature"}, "add_proof", "channel"}, read leniently.
    static FoundUser fromJson(const Json &answer);
    bool operator==(const FoundUser &) const = default;
};

// A flag of a privacy answer: on only for the JSON value true.
bool privacyFlag(const Json &answer, const char *key);

// One answer of the block list: its entries and the cursor of the next page (0 when the
// list ends). FormatException "Invalid block list" when "list" is not a list or
// "next_before" is neither an integer nor absent.
struct BlockPage {
    std::vector<Json> entries;
    qint64 nextBefore = 0;
};
BlockPage readBlockPage(const Json &answer);

// The ways by which others may add the user, in the order they are shown.
struct FriendWay {
    const char *key;
    const char *titleZh;
    const char *titleEn;
    const char *subtitleZh;
    const char *subtitleEn;
};
const std::vector<FriendWay> &friendWays();

} // namespace velmora
