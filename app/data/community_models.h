#pragma once

// What the city community service answers: the start data (bound city and catalogues) and
// posts, each kept as the map the service sent and read through getters that never throw.

#include "core/json/json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class CommunityBoot {
public:
    // A list key that is present and not a list fails with API_RESPONSE_INVALID; list
    // entries that are not maps are dropped.
    static CommunityBoot fromJson(const Json &json);

    Json binding; // null when no city is bound
    std::vector<Json> cities;
    std::vector<Json> categories;
    std::vector<Json> districts;
    bool open = false;
    bool allowInformation = true;
    bool cityRequiresReview = true;
    bool hasPayPassword = false;
    bool verified = false;

    QString cityTitle() const;
    QString cityCode() const;
    std::int64_t cityId() const;
    std::int64_t bindingVersion() const;
};

// One post. The keys the service always sends are checked once when the post is read, so a
// getter drawing a card never meets a value of the wrong type.
class CommunityPost {
public:
    // None (and one diagnostics line) when a required key is missing or of the wrong type.
    static std::optional<CommunityPost> read(const Json &json);
    // A lone post (a "detail" answer): a malformed one fails with API_RESPONSE_INVALID.
    static CommunityPost fromJson(const Json &json);
    // The well-formed posts of a list, in order.
    static std::vector<CommunityPost> listOf(const Json &list);

    const Json &json() const { return m_json; }
    // A copy of the post with the keys of `patch` written over it (a "like" answer).
    CommunityPost merged(const Json &patch) const;

    std::int64_t id() const;
    std::int64_t revision() const;
    QString title() const;
    QString body() const;
    QString state() const;
    bool isReward() const;
    QString visibility() const;
    std::vector<std::int64_t> audience() const;
    QString districtCode() const;
    QString districtTitle() const;
    std::int64_t categoryId() const;
    std::vector<std::int64_t> images() const;
    std::int64_t likeCount() const;
    std::int64_t commentCount() const;
    bool liked() const;
    bool canInteract() const;
    bool canEdit() const;
    bool mine() const;
    bool pinned() const;
    std::int64_t pinUntil() const;
    std::vector<Json> pinPackages() const;
    // The "tip" map, or null.
    Json tip() const;
    bool tipEnabled() const;
    std::vector<Json> tipPresets() const;
    Json reward() const; // map or null
    bool hasContact() const;
    std::int64_t availableAt() const;
    std::int64_t shownAt() const;
    bool refreshedToday(std::int64_t nowSeconds) const;
    std::int64_t expiresAt() const;
    std::int64_t expireDays() const;
    bool expired(std::int64_t nowSeconds) const;
    QString excerpt() const;

    bool operator==(const CommunityPost &other) const { return id() == other.id(); }

private:
    explicit CommunityPost(Json json) : m_json(std::move(json)) {}
    Json m_json;
};

// Exactly the boolean true.
bool jsonTrue(const Json &value);
// Control characters to spaces, white-space runs to one space, trimmed, cut to `limit` code points.
QString squeezeText(const QString &text, int limit);

} // namespace velmora
