// The profile signature and the personal card of the "mine" group.
#include "core/json/json.h"
#include "data/mine.h"

namespace velmora {

// The "user" object tells a hit from a miss: if it is missing, null or of another type, there is
// no result. On a hit the whole answer is passed on, not just that object.
std::optional<FoundUser> cardLookupResult(const Json &answer)
{
    if (!jsonField(answer, "user").is_object())
        return std::nullopt;
    return FoundUser::fromJson(answer);
}

QCoro::Task<QString> MineRepository::setSignature(QString signature)
{
    Json body = Json::object();
    body["signature"] = toJson(signature);
    const Json answer = co_await post(QStringLiteral("signature"), std::move(body));
    // Returns the text from the answer, not the argument, so the caller gets the service's
    // version.
    co_return jsonText(jsonField(answer, "signature"));
}

QCoro::Task<QString> MineRepository::cardToken()
{
    const Json answer = co_await get(QStringLiteral("card"));
    co_return jsonText(jsonField(answer, "token"));
}

QCoro::Task<QString> MineRepository::resetCard()
{
    const Json answer = co_await post(QStringLiteral("card_reset"), Json::object());
    // Read as in cardToken(), so no second request is needed.
    co_return jsonText(jsonField(answer, "token"));
}

QCoro::Task<std::optional<FoundUser>> MineRepository::lookupCard(QString code)
{
    Json query = Json::object();
    query["card_code"] = toJson(code);
    const Json answer = co_await get(QStringLiteral("card_lookup"), std::move(query));
    co_return cardLookupResult(answer);
}

} // namespace velmora
