#pragma once

#include "core/json/json.h"

#include <QString>
#include <cstdint>

namespace velmora {

// The signed-in user. Its JSON form ({"id","name","account","avatar"} in this order) is
// the cached copy kept in the secure store.
struct AppUser {
    std::int64_t id = 0;
    QString name;
    QString account;
    QString avatar;

    // Lenient: missing or mistyped values give 0 and empty texts.
    static AppUser fromJson(const Json &json);
    Json toJson() const;

    friend bool operator==(const AppUser &, const AppUser &) = default;
};

inline AppUser AppUser::fromJson(const Json &json)
{
    return AppUser{jsonInt(jsonField(json, "id")), jsonText(jsonField(json, "name")),
                   jsonText(jsonField(json, "account")), jsonText(jsonField(json, "avatar"))};
}

inline Json AppUser::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = velmora::toJson(name);
    json["account"] = velmora::toJson(account);
    json["avatar"] = velmora::toJson(avatar);
    return json;
}

} // namespace velmora
