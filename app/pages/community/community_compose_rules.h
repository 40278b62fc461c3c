#pragma once

// The decisions of the compose page free of views: the limits and checks of the form, the
// publish body, the start data of an application's post, and which friends can be chosen.

#include "core/json/json.h"
#include "data/community_models.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <vector>

namespace velmora {
struct Contact;
}

namespace velmora::community {

inline constexpr int kComposePhotos = 6;
inline constexpr qint64 kPickedFileBytes = 20'971'520;
inline constexpr int kAudienceLimit = 100;

int titleLimit(bool reward);
int bodyLimit(bool reward);
// The counter turns to the error colour above 90 % of the limit (UTF-16 units, untrimmed).
bool counterAlert(int length, bool reward);

// The message under the field, or none when it passes.
std::optional<QString> titleError(bool reward, const QString &title);
std::optional<QString> bodyError(bool reward, const QString &title, const QString &body, bool hasPhotos);

// What the form holds when the body is built.
struct ComposeDraft {
    std::optional<QString> serviceId;
    std::optional<CommunityPost> post;
    std::int64_t cityId = 0;
    std::int64_t bindingVersion = 0;
    std::int64_t categoryId = 0;
    QString districtCode;
    Json location; // null or {"latitude", "longitude"}
    QString title;
    QString body;
    QString visibility;
    std::set<std::int64_t> audience;
    std::vector<std::int64_t> photoIds;
    bool voluntaryReview = false;
    std::int64_t expireDays = 0;
    bool rewardMode = false;
    Json rewardTerms; // the terms map in reward mode
};
// The "publish" body with its keys in their fixed order and a new request key.
Json publishBody(const ComposeDraft &draft, const QString &requestKey);

// The start data of an application's post from its "manage" answer and the community's own
// start data; fails SERVICE_INACTIVE or SERVICE_CITY_REQUIRED.
CommunityBoot applicationBoot(const Json &manage, const CommunityBoot &community);

// The friends that can be chosen: contacts not blocked by the user.
std::vector<Contact> audienceCandidates(const std::vector<Contact> &friends);
// The chosen ids that are still candidates.
std::set<std::int64_t> audienceWithin(const std::set<std::int64_t> &audience, const std::vector<Contact> &candidates);

// The visibilities offered: a person's post or an application's.
std::vector<QString> visibilityOptions(bool application);
QString visibilityText(bool chinese, bool application, const QString &visibility);

// Whether a failed publication may have reached the service, so its body is kept.
bool keepsSubmission(const std::exception_ptr &error);

} // namespace velmora::community
