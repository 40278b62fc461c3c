#pragma once

// The short texts the community screens share: status, visibility, reward, distance, place,
// time and expiry of a post, and where its application's name leads. `chinese` picks the
// Chinese text, English otherwise.

#include <QString>
#include <cstdint>
#include <optional>

namespace velmora {

class CommunityPost;

QString postStatusLabel(bool chinese, const QString &state);
QString postVisibilityLabel(bool chinese, const QString &visibility);

// The colour of a status tag, by the app's tones; None is the view's default.
enum class PostTagTone { None, Success, Warning, Error, Secondary };
struct PostStatusTag {
    QString text;
    PostTagTone tone = PostTagTone::None;
    bool operator==(const PostStatusTag &) const = default;
};
// With `status`: the state and its tone; without: the category's title and no tone.
PostStatusTag postStatusTag(bool chinese, const CommunityPost &post, bool status);

QString rewardStateLabel(bool chinese, const QString &state);
QString postRewardLabel(bool chinese, const CommunityPost &post);
QString postDistanceLabel(bool chinese, const CommunityPost &post);
QString postPlaceLabel(bool chinese, const CommunityPost &post);
// 1 to 29 whole days ago as "N天前" / "N days ago", else the list's short time.
QString postTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds, std::int64_t nowMs);
QString postExpiryLabel(bool chinese, const CommunityPost &post, std::int64_t nowSeconds);
// The route of the post's application ("/applications/" + its public id, percent-encoded as
// a URI component), or none for a post of a person.
std::optional<QString> postApplicationTap(const CommunityPost &post);
// The title of a shared post: its trimmed title, else its body, squeezed to 80 characters;
// "同城信息" / "Local post" when both are empty.
QString postShareTitle(bool chinese, const CommunityPost &post);

} // namespace velmora
