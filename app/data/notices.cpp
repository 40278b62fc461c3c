/*
 * Converts service notices to and from JSON, works out which page a notice leads to and reports
 * notices as read. For the target, the notice's own business type decides, and its link is parsed
 * only when that type is empty. Both routes end in one type and id, which are then matched against
 * the known kinds. Ids are parsed strictly, and one that cannot be parsed becomes 0, which the
 * kinds that need an id reject.
 */
#include "data/notices.h"

#include "core/api/api_client.h"

#include <limits>

namespace velmora {

namespace {

// ASCII only, unlike QChar::isDigit, which accepts digits of other scripts. parseDecimal subtracts
// '0' from each character and depends on this.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    // Empty text is not a number, so a lone sign or a link that ends right after "/errand/task/"
    // is refused.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// A decimal integer with an optional sign and ASCII digits only; none on anything else or
// beyond 64 bits.
std::optional<std::int64_t> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    if (!allDigits(text))
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the smallest 64-bit value too.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (QChar c : text) {
        const int digit = c.unicode() - '0';
        // Tests whether the next step would fall below the minimum before taking it. At
        // -922337203685477580 a digit 8 gives a bound of the same value and passes, reaching the
        // minimum exactly; a digit 9 gives -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // out of range and negating it would overflow.
        if (value == lowest)
            return std::nullopt;
        return -value;
    }
    return value;
}

// The type and id read from a link, first match wins; digits are the id as captured.
struct LinkTarget {
    QString type;
    QString digits;
};

LinkTarget linkTarget(const QString &link)
{
    static const QLatin1StringView task("/errand/task/");
    static const QLatin1StringView post("/community/post/");
    static const QLatin1StringView invitation("#invitation/");
    // The prefix must open the link and digits must fill the rest: "/errand/task/12" gives "12",
    // while "/errand/task/12x" falls through to the later tests.
    if (link.startsWith(task) && allDigits(QStringView(link).mid(task.size())))
        return {QStringLiteral("errand_task"), link.mid(task.size())};
    if (link.startsWith(post) && allDigits(QStringView(link).mid(post.size())))
        return {QStringLiteral("community_post"), link.mid(post.size())};
    // "#invitation/" then digits up to the end: the link's trailing digits, right after it.
    qsizetype start = link.size();
    // Walks back over the trailing digits, then requires the marker directly before them.
    // "/chat#invitation/45" stops before the 4 and matches; "#invitation/4a5" leaves
    // "#invitation/4a" in front and does not.
    while (start > 0 && isDigit(link.at(start - 1)))
        --start;
    if (start < link.size() && QStringView(link).left(start).endsWith(invitation))
        return {QStringLiteral("service_invitation"), link.mid(start)};
    if (link == QLatin1StringView("/wallet/deposits"))
        return {QStringLiteral("pay_deposit"), {}};
    if (link == QLatin1StringView("/wallet/withdrawals"))
        return {QStringLiteral("pay_draw"), {}};
    if (link == QLatin1StringView("/verify"))
        return {QStringLiteral("user_verify"), {}};
    if (link == QLatin1StringView("/settings/security"))
        return {QStringLiteral("account_security"), {}};
    return {};
}

} // namespace

std::optional<NoticeTarget> noticeTarget(const ServiceNotice &notice)
{
    QString type = notice.businessType;
    std::int64_t id = parseDecimal(notice.businessId).value_or(0);
    QString idText = notice.businessId;
    if (type.isEmpty()) {
        LinkTarget fromLink = linkTarget(notice.link);
        type = std::move(fromLink.type);
        // Links without digits, such as the wallet ones, leave the id from the notice in place;
        // their kinds do not use it.
        if (!fromLink.digits.isEmpty()) {
            id = parseDecimal(fromLink.digits).value_or(0);
            idText = std::move(fromLink.digits);
        }
    }
    using Kind = NoticeTarget::Kind;
    // The id is written anew from its number, so "007" becomes "7". The invitation case below
    // passes on the text as it came and keeps "007".
    if (type == QLatin1StringView("errand_task") && id > 0)
        return NoticeTarget{Kind::ErrandTask, QString::number(id)};
    if (type == QLatin1StringView("community_post") && id > 0)
        return NoticeTarget{Kind::CommunityPost, QString::number(id)};
    if (type == QLatin1StringView("pay_deposit"))
        return NoticeTarget{Kind::PayDeposit, {}};
    if (type == QLatin1StringView("pay_draw"))
        return NoticeTarget{Kind::PayDraw, {}};
    if (type == QLatin1StringView("user_verify"))
        return NoticeTarget{Kind::UserVerify, {}};
    if (type == QLatin1StringView("account_security"))
        return NoticeTarget{Kind::AccountSecurity, {}};
    if (type == QLatin1StringView("service_invitation") && id >= 1)
        return NoticeTarget{Kind::ServiceInvitation, idText};
    return std::nullopt;
}

ServiceNotice ServiceNotice::fromJson(const Json &map)
{
    ServiceNotice n;
    n.id = jsonInt(jsonField(map, "id"));
    n.title = jsonText(jsonField(map, "title"));
    n.content = jsonText(jsonField(map, "content"));
    // Only a JSON true counts as read; the number 1 or the text "true" leaves the notice unread.
    n.isRead = jsonField(map, "is_read") == Json(true);
    n.createdAt = jsonInt(jsonField(map, "created_at"));
    n.link = jsonText(jsonField(map, "link"));
    n.module = jsonText(jsonField(map, "module"));
    n.code = jsonText(jsonField(map, "code"));
    n.businessType = jsonText(jsonField(map, "business_type"));
    n.businessId = jsonText(jsonField(map, "business_id"));
    return n;
}

Json ServiceNotice::toJson() const
{
    // Uses the same keys as fromJson, so a stored notice can be read back; a key changed in one
    // has to change in the other.
    Json json = Json::object();
    json["id"] = id;
    // The qualifier is needed because the member toJson hides the free function of the same name.
    json["title"] = velmora::toJson(title);
    json["content"] = velmora::toJson(content);
    json["is_read"] = isRead;
    json["created_at"] = createdAt;
    json["link"] = velmora::toJson(link);
    json["module"] = velmora::toJson(module);
    json["code"] = velmora::toJson(code);
    json["business_type"] = velmora::toJson(businessType);
    json["business_id"] = velmora::toJson(businessId);
    return json;
}

ServiceNotice ServiceNotice::asRead() const
{
    ServiceNotice copy = *this;
    copy.isRead = true;
    return copy;
}

Json NoticeSummary::toJson() const
{
    Json json = Json::object();
    json["unread"] = unread;
    // Ids start at 1 here, so a smaller one means there is no latest notice. The key is still
    // written: 3 unread with latestId 0 gives unread 3 and latest null.
    if (latestId < 1) {
        json["latest"] = nullptr;
        return json;
    }
    json["latest"] =
        Json{{"id", latestId}, {"title", velmora::toJson(latestTitle)}, {"created_at", latestCreatedAt}};
    return json;
}

NoticeRepository::NoticeRepository(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

QCoro::Task<> NoticeRepository::markRead(QList<std::int64_t> ids) const
{
    // An empty list of ids is sent as an empty array; the request is not skipped.
    Json list = Json::array();
    for (const std::int64_t id : ids)
        list.push_back(id);
    Json body = Json::object();
    body["ids"] = std::move(list);
    co_await m_client->call(QStringLiteral("inbox@qel_message_inbox_read"), QStringLiteral("POST"),
                            Json::object(), std::move(body), true);
}

} // namespace velmora
