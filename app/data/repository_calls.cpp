// The call lists of the service: one-to-one calls of this user and the running group calls.

#include "data/repository.h"

namespace velmora {

QCoro::Task<std::vector<Json>> Repository::listCalls(std::optional<qint64> callId) const
{
    Json query = Json::object();
    if (callId)
        query["call_id"] = *callId;
    co_return jsonObjectList(co_await get(QStringLiteral("user@qel_voip_user_calls"), std::move(query)));
}

QCoro::Task<Repository::ConferenceList> Repository::listConferences() const
{
    const Json data = co_await get(QStringLiteral("user@qel_voip_user_conferences"));
    co_return ConferenceList{jsonField(data, "enabled") == Json(true), jsonObjectList(data)};
}

} // namespace velmora
