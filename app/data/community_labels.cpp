/*
 * Turns a post's codes, distances and times into short Chinese or English texts. The functions
 * hold no state and read the post through its getters or its JSON map; the current time comes from
 * the caller, in milliseconds for postTimeLabel() and in seconds for postExpiryLabel(). Unknown
 * codes do not fail: status and reward states are shown as sent, while an unknown visibility reads
 * as public.
 */
#include "data/community_labels.h"

#include "core/format/time_labels.h"
#include "data/community_models.h"

#include <QDateTime>
#include <cmath>

namespace velmora {

namespace {

// The literals are UTF-8, so they go through fromUtf8(); a Latin-1 conversion would garble the
// Chinese.
QString labelPick(bool chinese, const char *zh, const char *en)
{
    return chinese ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}

QString postField(const CommunityPost &post, const char *key)
{
    return jsonText(jsonField(post.json(), key));
}

} // namespace

QString postStatusLabel(bool chinese, const QString &state)
{
    if (state == QLatin1String("published"))
        return labelPick(chinese, "已发布", "Published");
    if (state == QLatin1String("pending"))
        return labelPick(chinese, "待审核", "Awaiting review");
    if (state == QLatin1String("rejected"))
        return labelPick(chinese, "审核未通过", "Needs revision");
    if (state == QLatin1String("withdrawn"))
        return labelPick(chinese, "已撤回", "Withdrawn");
    if (state == QLatin1String("removed"))
        return labelPick(chinese, "已下架", "Removed");
    return state;
}

QString postVisibilityLabel(bool chinese, const QString &visibility)
{
    if (visibility == QLatin1String("friends"))
        return labelPick(chinese, "朋友可见", "Friends");
    if (visibility == QLatin1String("selected"))
        return labelPick(chinese, "指定朋友", "Selected friends");
    if (visibility == QLatin1String("exclude"))
        return labelPick(chinese, "本城及朋友可见，排除指定朋友", "City and friends, except selected friends");
    if (visibility == QLatin1String("followers"))
        return labelPick(chinese, "仅粉丝可见", "Followers only");
    if (visibility == QLatin1String("self"))
        return labelPick(chinese, "仅自己可见", "Only me");
    // Every value not matched above ends here, the empty one included, so a new visibility needs
    // its own branch.
    return labelPick(chinese, "公开", "Public");
}

PostStatusTag postStatusTag(bool chinese, const CommunityPost &post, bool status)
{
    if (!status)
        return {postField(post, "category_title"), PostTagTone::None};
    const QString state = post.state();
    // The starting tone stays for withdrawn, removed and any unknown state.
    PostTagTone tone = PostTagTone::Secondary;
    if (state == QLatin1String("published"))
        tone = PostTagTone::Success;
    else if (state == QLatin1String("pending"))
        tone = PostTagTone::Warning;
    else if (state == QLatin1String("rejected"))
        tone = PostTagTone::Error;
    return {postStatusLabel(chinese, state), tone};
}

QString rewardStateLabel(bool chinese, const QString &state)
{
    // A new reward state needs only a row here; until then its code is shown unchanged.
    static const struct {
        const char *state, *zh, *en;
    } labels[] = {{"open", "待接单", "Open"},         {"accepted", "进行中", "In progress"},
                  {"delivered", "待确认", "To confirm"}, {"disputed", "申诉中", "Disputed"},
                  {"completed", "已完成", "Completed"},  {"resolved", "已裁决", "Decided"},
                  {"cancelled", "已取消", "Cancelled"},  {"expired", "已过期", "Expired"},
                  {"closed", "已下架", "Taken down"}};
    for (const auto &l : labels)
        if (state == QLatin1String(l.state))
            return labelPick(chinese, l.zh, l.en);
    return state;
}

QString postRewardLabel(bool chinese, const CommunityPost &post)
{
    const QString rewardState = jsonText(jsonField(post.reward(), "state"));
    // The post's own status wins only while the reward is still open: pending with "open" reads
    // "Awaiting review", pending with "accepted" reads "In progress".
    if (post.state() != QLatin1String("published") && rewardState == QLatin1String("open"))
        return postStatusLabel(chinese, post.state());
    return rewardStateLabel(chinese, rewardState);
}

QString postDistanceLabel(bool chinese, const CommunityPost &post)
{
    const Json &distance = jsonField(post.json(), "distance_m");
    // Without a numeric distance the label only tells whether the post has a location;
    // has_location must be exactly true for that.
    if (!distance.is_number()) {
        if (jsonTrue(jsonField(post.json(), "has_location")))
            return labelPick(chinese, "已附大致位置", "Approximate location attached");
        return labelPick(chinese, "未附位置", "No location");
    }
    const double metres = distance.get<double>();
    if (metres < 100)
        return labelPick(chinese, "约 100 米内", "Within about 100 m");
    // One decimal, rounded: 1234 m gives "About 1.2 km", and 100 m, the smallest value to get
    // here, gives 0.1.
    const QString km = QString::number(metres / 1000.0, 'f', 1);
    return chinese ? QStringLiteral("约 %1 公里").arg(km) : QStringLiteral("About %1 km").arg(km);
}

QString postPlaceLabel(bool chinese, const CommunityPost &post)
{
    QStringList parts;
    for (const char *key : {"city_title", "district_title"}) {
        const QString part = postField(post, key);
        // Empty parts are skipped so that no separator is left dangling; a post with only a
        // district shows just that.
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return labelPick(chinese, "全城", "Whole city");
    return parts.join(QStringLiteral(" · "));
}

QString postTimeLabel(bool chinese, const QString &localeTag, std::int64_t unixSeconds, std::int64_t nowMs)
{
    if (unixSeconds < 1)
        return QString();
    // Whole days, the rest dropped: 47 hours are 169,200,000 ms and give 1, 23 hours give 0. Zero,
    // future times and 30 days or more go to shortTimeLabel().
    const std::int64_t days = (nowMs - unixSeconds * 1000) / 86'400'000;
    if (days >= 1 && days <= 29)
        return chinese ? QStringLiteral("%1天前").arg(days) : QStringLiteral("%1 days ago").arg(days);
    return shortTimeLabel(chinese, localeTag, unixSeconds, nowMs);
}

QString postExpiryLabel(bool chinese, const CommunityPost &post, std::int64_t nowSeconds)
{
    // Rewards and posts without a term in days get no expiry text.
    if (post.isReward() || post.expireDays() < 1)
        return QString();
    if (post.expired(nowSeconds))
        return labelPick(chinese, "已过期", "Expired");
    const std::int64_t left = post.expiresAt() - nowSeconds;
    // Rounded up, so a started day counts: 1 second left gives 86,400 / 86,400 = 1, and 86,401
    // seconds give 2. A post without an expiry time that is not flagged expired has a negative
    // rest here and shows 0.
    const std::int64_t days = left > 0 ? (left + 86'399) / 86'400 : 0;
    return chinese ? QStringLiteral("剩余 %1 天").arg(days) : QStringLiteral("%1 days left").arg(days);
}

std::optional<QString> postApplicationTap(const CommunityPost &post)
{
    const Json &id = jsonField(post.json(), "service_public_id");
    // The type test must come first, as get_ref() throws on a value that is not text.
    if (!id.is_string() || id.get_ref<const std::string &>().empty())
        return std::nullopt;
    // encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay.
    const QByteArray encoded = QString::fromStdString(id.get<std::string>()).toUtf8().toPercentEncoding("!~*'()");
    // A slash in the id has become %2F and cannot add a route segment: "a b/c" ends as
    // "a%20b%2Fc". The encoded bytes are plain ASCII, so fromLatin1() loses nothing.
    return QStringLiteral("/applications/") + QString::fromLatin1(encoded);
}

QString postShareTitle(bool chinese, const CommunityPost &post)
{
    const QString title = post.title().trimmed();
    // The trimmed title decides, so a title of spaces alone gives way to the body.
    const QString text = squeezeText(title.isEmpty() ? post.body() : title, 80);
    if (!text.isEmpty())
        return text;
    return chinese ? QStringLiteral("同城信息") : QStringLiteral("Local post");
}

} // namespace velmora
