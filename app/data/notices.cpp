#include "data/notices.h"

#include "core/api/api_client.h"

namespace velmora {

ServiceNotice ServiceNotice::fromJson(const Json &map)
{
    ServiceNotice n;
    n.id = jsonInt(jsonField(map, "id"));
    n.title = jsonText(jsonField(map, "title"));
    n.content = jsonText(jsonField(map, "content"));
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
    Json json = Json::object();
    json["id"] = id;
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
    Json list = Json::array();
    for (const std::int64_t id : ids)
        list.push_back(id);
    Json body = Json::object();
    body["ids"] = std::move(list);
    co_await m_client->call(QStringLiteral("inbox@qel_message_inbox_read"), QStringLiteral("POST"),
                            Json::object(), std::move(body), true);
}

} // namespace velmora
