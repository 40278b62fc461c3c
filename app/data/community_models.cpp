/*
 * Checks the community service's JSON and wraps it for reading. CommunityBoot::fromJson() copies
 * the start data into fields, while CommunityPost keeps the whole map and reads it anew in each
 * getter. Posts from outside enter through read(), which tests the required keys: fromJson() turns
 * its refusal into an exception, and listOf() leaves that post out. merged() applies the same type
 * rules to a patch, so a merged post can be read like a fresh one. Optional keys are not tested on
 * entry.
 */
#include "data/community_models.h"

#include "core/api/api_exception.h"
#include "data/logging.h"

#include <cmath>

namespace velmora {

namespace {

QString communityMapText(const Json &object, const char *key)
{
    return jsonText(jsonField(object, key));
}

// A catalogue list: absent is empty, any other non-list fails the whole answer.
std::vector<Json> bootCatalogue(const Json &json, const char *key)
{
    const Json &value = jsonField(json, key);
    // An explicit null counts as absent too.
    if (value.is_null())
        return {};
    if (!value.is_array())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"),
                           QStringLiteral("Community start data: \"%1\" is not a list").arg(QLatin1String(key)));
    return jsonMaps(value);
}

std::vector<std::int64_t> jsonIdList(const Json &value)
{
    std::vector<std::int64_t> out;
    if (!value.is_array())
        return out;
    // Entries that are not integers are skipped, while order and duplicates stay: [3, "4", 5.5, 3]
    // gives 3, 3.
    for (const Json &v : value)
        if (v.is_number_integer())
            out.push_back(v.get<std::int64_t>());
    return out;
}

// The first required key whose value is missing or of the wrong type, or null.
const char *malformedPostKey(const Json &json)
{
    // "(post)" takes the place of a key name in the log line. The results are string literals, so
    // the pointer stays valid after the return.
    if (!json.is_object())
        return "(post)";
    for (const char *key : {"id", "revision", "category_id"})
        if (!jsonField(json, key).is_number_integer())
            return key;
    for (const char *key : {"title", "body", "state", "visibility"})
        if (!jsonField(json, key).is_string())
            return key;
    return nullptr;
}

} // namespace

bool jsonTrue(const Json &value)
{
    // The type test guards get<bool>(), which throws on other types. The number 1 and the text
    // "true" both count as false.
    return value.is_boolean() && value.get<bool>();
}

QString squeezeText(const QString &text, int limit)
{
    QString spaced;
    spaced.reserve(text.size());
    // simplified() only treats white space, so other control characters are made spaces first: a
    // bell character between two words then separates them like a space.
    for (const QChar c : text)
        spaced.append(c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u' ') : c);
    const QString squeezed = spaced.simplified();
    // Counting code points rather than QChars keeps the cut from splitting a character stored as a
    // surrogate pair, such as most emoji.
    const QList<uint> points = squeezed.toUcs4();
    // A negative limit means no cut.
    if (limit < 0 || points.size() <= limit)
        return squeezed;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), limit);
}

CommunityBoot CommunityBoot::fromJson(const Json &json)
{
    CommunityBoot boot;
    const Json &binding = jsonField(json, "binding");
    // A binding that is not a map becomes null, the one form that stands for no bound city.
    boot.binding = binding.is_object() ? binding : Json();
    boot.cities = bootCatalogue(json, "cities");
    boot.categories = bootCatalogue(json, "categories");
    boot.districts = bootCatalogue(json, "districts");
    boot.open = jsonTrue(jsonField(json, "open"));
    // These two flags work the other way round from the ones read with jsonTrue(): only an
    // explicit false turns them off, and a missing or odd value leaves them true, like the
    // defaults of the fields.
    boot.allowInformation = jsonField(json, "allow_information") != Json(false);
    boot.cityRequiresReview = jsonField(json, "city_requires_review") != Json(false);
    boot.hasPayPassword = jsonTrue(jsonField(json, "has_pay_password"));
    boot.verified = jsonTrue(jsonField(json, "verified"));
    return boot;
}

QString CommunityBoot::cityTitle() const
{
    return communityMapText(binding, "city_title");
}

QString CommunityBoot::cityCode() const
{
    return communityMapText(binding, "city_code");
}

std::int64_t CommunityBoot::cityId() const
{
    return jsonInt(jsonField(binding, "city_id"));
}

std::int64_t CommunityBoot::bindingVersion() const
{
    return jsonInt(jsonField(binding, "version"));
}

std::optional<CommunityPost> CommunityPost::read(const Json &json)
{
    if (const char *key = malformedPostKey(json)) {
        // Only the name of the key is logged, none of the post's content.
        qCWarning(lcData).noquote() << "Community post dropped: malformed" << key;
        return std::nullopt;
    }
    return CommunityPost(json);
}

CommunityPost CommunityPost::fromJson(const Json &json)
{
    std::optional<CommunityPost> post = read(json);
    if (!post)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Malformed community post"));
    return *std::move(post);
}

std::vector<CommunityPost> CommunityPost::listOf(const Json &list)
{
    std::vector<CommunityPost> posts;
    // A malformed post costs only itself; the rest of the list is still shown.
    for (const Json &item : jsonMaps(list))
        if (std::optional<CommunityPost> post = read(item))
            posts.push_back(*std::move(post));
    return posts;
}

CommunityPost CommunityPost::merged(const Json &patch) const
{
    // The patch is written into a copy, so this post stays as it was.
    Json next = m_json;
    // it.key() throws on anything but an object, so the loop runs only for one; any other patch
    // gives an unchanged copy.
    for (auto it = patch.begin(); patch.is_object() && it != patch.end(); ++it) {
        // The keys every getter relies on keep their type.
        const std::string &key = it.key();
        // These names and types must match malformedPostKey(), because the result is built without
        // passing read(). The patch {"liked": true, "title": null} sets liked and keeps the old
        // title.
        if ((key == "id" || key == "revision" || key == "category_id") && !it->is_number_integer())
            continue;
        if ((key == "title" || key == "body" || key == "state" || key == "visibility") && !it->is_string())
            continue;
        // The value is replaced whole: a patched "reward" map drops the inner keys it does not
        // repeat.
        next[key] = *it;
    }
    return CommunityPost(std::move(next));
}

std::int64_t CommunityPost::id() const { return jsonInt(jsonField(m_json, "id")); }
std::int64_t CommunityPost::revision() const { return jsonInt(jsonField(m_json, "revision")); }
QString CommunityPost::title() const { return communityMapText(m_json, "title"); }
QString CommunityPost::body() const { return communityMapText(m_json, "body"); }
QString CommunityPost::state() const { return communityMapText(m_json, "state"); }
// Any other kind, or none, makes an ordinary post.
bool CommunityPost::isReward() const { return communityMapText(m_json, "kind") == QLatin1String("reward"); }
QString CommunityPost::visibility() const { return communityMapText(m_json, "visibility"); }
std::vector<std::int64_t> CommunityPost::audience() const { return jsonIdList(jsonField(m_json, "audience")); }
QString CommunityPost::districtCode() const { return communityMapText(m_json, "district_code"); }
QString CommunityPost::districtTitle() const { return communityMapText(m_json, "district_title"); }
std::int64_t CommunityPost::categoryId() const { return jsonInt(jsonField(m_json, "category_id")); }
std::vector<std::int64_t> CommunityPost::images() const { return jsonIdList(jsonField(m_json, "images")); }
std::int64_t CommunityPost::likeCount() const { return jsonInt(jsonField(m_json, "like_count")); }
std::int64_t CommunityPost::commentCount() const { return jsonInt(jsonField(m_json, "comment_count")); }
bool CommunityPost::liked() const { return jsonTrue(jsonField(m_json, "liked")); }
bool CommunityPost::canInteract() const { return jsonTrue(jsonField(m_json, "can_interact")); }
bool CommunityPost::canEdit() const { return jsonTrue(jsonField(m_json, "can_edit")); }
bool CommunityPost::mine() const { return jsonTrue(jsonField(m_json, "mine")); }
bool CommunityPost::pinned() const { return jsonTrue(jsonField(m_json, "pinned")); }
std::int64_t CommunityPost::pinUntil() const { return jsonInt(jsonField(m_json, "pin_until")); }

std::vector<Json> CommunityPost::pinPackages() const
{
    const Json &pin = jsonField(m_json, "pin");
    // Without a "pin" map there are no packages, and the caller gets an empty list.
    return pin.is_object() ? jsonMaps(jsonField(pin, "packages")) : std::vector<Json>{};
}

Json CommunityPost::tip() const
{
    // JSON object keys are always text, so a map is taken as it is.
    const Json &tip = jsonField(m_json, "tip");
    return tip.is_object() ? tip : Json();
}

// tip() answers a temporary that lives to the end of the full expression. Keeping the jsonField()
// result in a reference for a later statement would leave it dangling.
bool CommunityPost::tipEnabled() const { return jsonTrue(jsonField(tip(), "enabled")); }
std::vector<Json> CommunityPost::tipPresets() const { return jsonMaps(jsonField(tip(), "presets")); }

Json CommunityPost::reward() const
{
    const Json &reward = jsonField(m_json, "reward");
    return reward.is_object() ? reward : Json();
}

bool CommunityPost::hasContact() const { return jsonTrue(jsonField(m_json, "has_contact")); }
std::int64_t CommunityPost::availableAt() const { return jsonInt(jsonField(m_json, "available_at")); }

std::int64_t CommunityPost::shownAt() const
{
    const std::int64_t available = availableAt();
    // Posts without an availability time fall back to their creation time.
    return available > 0 ? available : jsonInt(jsonField(m_json, "created_at"));
}

bool CommunityPost::refreshedToday(std::int64_t nowSeconds) const
{
    const std::int64_t available = availableAt();
    // A sliding 24 hours, not the calendar day: with available_at 1,000,000 it holds at 1,086,399
    // and ends at 1,086,400. A missing time never counts.
    return available > 0 && nowSeconds - available < 86'400;
}

std::int64_t CommunityPost::expiresAt() const { return jsonInt(jsonField(m_json, "expires_at")); }
std::int64_t CommunityPost::expireDays() const { return jsonInt(jsonField(m_json, "expire_days")); }

bool CommunityPost::expired(std::int64_t nowSeconds) const
{
    const std::int64_t at = expiresAt();
    // The service's flag counts only without an expiry time; otherwise the clock decides, whatever
    // the flag says.
    if (at < 1)
        return jsonTrue(jsonField(m_json, "expired"));
    // The expiry second itself counts as expired: with 1000, a post is still valid at 999 and
    // expired at 1000.
    return nowSeconds >= at;
}

QString CommunityPost::excerpt() const
{
    // A post whose title is empty or blank has no excerpt, even when it has a body.
    if (title().trimmed().isEmpty())
        return QString();
    return squeezeText(body(), 160);
}

} // namespace velmora
