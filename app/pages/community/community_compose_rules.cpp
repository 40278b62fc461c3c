/*
 * Holds the compose form's limits and checks, turns a filled draft into the publish request and
 * works out who may see a post. The functions keep no state: the page state runs the checks first,
 * then publishBody once per submission, and after a failure asks keepsSubmission whether that same
 * body must be kept for a retry. applicationBoot reshapes an application's data into community
 * start data, so one page serves both kinds of post.
 */
#include "pages/community/community_compose_rules.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "data/chat_models.h"
#include "data/community_labels.h"
#include "l10n/localized_pick.h"

namespace velmora::community {

int titleLimit(bool reward)
{
    return reward ? 60 : 80;
}

int bodyLimit(bool reward)
{
    return reward ? 2000 : 4000;
}

bool counterAlert(int length, bool reward)
{
    // Whole-number form of the 90 % test, widened to 64 bits so the products cannot overflow. For
    // a reward, 1800 compares 18000 with 18000 and stays quiet, and 1801 is the first length that
    // alerts; for other posts it is 3601.
    return qint64(length) * 10 > qint64(bodyLimit(reward)) * 9;
}

std::optional<QString> titleError(bool reward, const QString &title)
{
    // Only a reward needs a title. Blanks at the ends do not count, so " a " has length 1 and
    // fails.
    if (reward && title.trimmed().size() < 2)
        return localizedPick("悬赏标题至少 2 个字符", "Add a reward title");
    return std::nullopt;
}

std::optional<QString> bodyError(bool reward, const QString &title, const QString &body, bool hasPhotos)
{
    if (reward) {
        if (body.trimmed().size() < 5)
            return localizedPick("悬赏描述至少 5 个字符", "Describe your request in at least 5 characters");
        return std::nullopt;
    }
    // Outside reward mode any one of text, title or photo is enough.
    if (body.trimmed().isEmpty() && title.trimmed().isEmpty() && !hasPhotos)
        return localizedPick("写点内容或添加图片再发布", "Add text or a photo to post");
    return std::nullopt;
}

Json publishBody(const ComposeDraft &d, const QString &requestKey)
{
    Json body = Json::object();
    if (d.serviceId)
        body["service_id"] = d.serviceId->toStdString();
    body["request_key"] = requestKey.toStdString();
    // A new post sends 0 for both; an edit sends the id and revision of the post that was loaded.
    body["id"] = d.post ? d.post->id() : 0;
    body["revision"] = d.post ? d.post->revision() : 0;
    body["city_id"] = d.cityId;
    body["binding_version"] = d.bindingVersion;
    body["category_id"] = d.categoryId;
    body["district_code"] = d.districtCode.toStdString();
    body["location"] = d.location.is_object() ? d.location : Json(nullptr);
    body["title"] = d.title.trimmed().toStdString();
    body["body"] = d.body.trimmed().toStdString();
    body["visibility"] = d.visibility.toStdString();
    Json audience = Json::array();
    // Friends chosen earlier stay in the draft when the visibility changes, so they are sent only
    // for the two settings that use them; otherwise the array is empty.
    if (d.visibility == QLatin1String("selected") || d.visibility == QLatin1String("exclude"))
        for (const std::int64_t id : d.audience)
            audience.push_back(id);
    body["audience"] = audience;
    Json images = Json::array();
    for (const std::int64_t id : d.photoIds)
        images.push_back(id);
    body["images"] = images;
    body["voluntary_review"] = d.voluntaryReview ? 1 : 0;
    // Left out for 0, the long-term choice, and for a reward, which carries its terms instead.
    if (!d.rewardMode && d.expireDays != 0)
        body["expire_days"] = d.expireDays;
    if (d.rewardMode)
        body["reward"] = d.rewardTerms;
    return body;
}

CommunityBoot applicationBoot(const Json &manage, const CommunityBoot &community)
{
    // Tested before the city, so an application that may not publish gets SERVICE_INACTIVE even
    // when its city is missing too.
    if (!jsonTrue(jsonField(manage, "can_publish")))
        throw ApiException(QStringLiteral("SERVICE_INACTIVE"), QStringLiteral("应用号审核上线后才能发布内容"));
    const Json &city = jsonField(manage, "city_id");
    if (!city.is_number_integer() || city.get<std::int64_t>() < 1)
        throw ApiException(QStringLiteral("SERVICE_CITY_REQUIRED"), QStringLiteral("请先完成应用号认证并选择运营城市"));
    const Json &cityTitle = jsonField(manage, "city_title");
    // City, categories and districts come from the application, the permission flags from the
    // community. Lists of the wrong type become empty ones, and "open" is fixed to true whatever
    // the community's own start data says.
    Json boot{{"binding",
               {{"city_id", city}, {"city_title", cityTitle.is_string() ? cityTitle : Json("")}, {"version", 1}}},
              {"cities", Json::array()},
              {"categories", jsonField(manage, "categories").is_array() ? jsonField(manage, "categories") : Json::array()},
              {"districts", jsonField(manage, "districts").is_array() ? jsonField(manage, "districts") : Json::array()},
              {"open", true},
              {"allow_information", community.allowInformation},
              {"city_requires_review", community.cityRequiresReview},
              {"has_pay_password", community.hasPayPassword},
              {"verified", community.verified}};
    return CommunityBoot::fromJson(boot);
}

std::vector<Contact> audienceCandidates(const std::vector<Contact> &friends)
{
    std::vector<Contact> out;
    for (const Contact &c : friends)
        if (!c.blockedByMe)
            out.push_back(c);
    return out;
}

std::set<std::int64_t> audienceWithin(const std::set<std::int64_t> &audience, const std::vector<Contact> &candidates)
{
    // Walks the candidates, so ids no longer among them fall out: {3, 7} against candidates 7 and
    // 9 gives {7}.
    std::set<std::int64_t> out;
    for (const Contact &c : candidates)
        if (audience.count(c.peerId))
            out.insert(c.peerId);
    return out;
}

std::vector<QString> visibilityOptions(bool application)
{
    if (application)
        return {QStringLiteral("city"), QStringLiteral("followers"), QStringLiteral("self")};
    return {QStringLiteral("city"), QStringLiteral("friends"), QStringLiteral("selected"), QStringLiteral("exclude"),
            QStringLiteral("self")};
}

QString visibilityText(bool chinese, bool application, const QString &visibility)
{
    if (application && visibility == QLatin1String("self"))
        return chinese ? QStringLiteral("仅经营成员可见") : QStringLiteral("Team only");
    return postVisibilityLabel(chinese, visibility);
}

bool keepsSubmission(const std::exception_ptr &error)
{
    return !isClientError(error);
}

} // namespace velmora::community
