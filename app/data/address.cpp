#include "data/address.h"

namespace velmora {

namespace {

QString text(const Json &map, const char *key)
{
    return jsonText(jsonField(map, key));
}

} // namespace

Address Address::fromJson(const Json &map)
{
    Address a;
    a.id = jsonInt(jsonField(map, "id"));
    a.name = text(map, "name");
    a.phone = text(map, "phone");
    a.city = text(map, "city");
    a.provinceCode = text(map, "province_code");
    a.province = text(map, "province");
    a.cityCode = text(map, "city_code");
    a.districtCode = text(map, "district_code");
    a.district = text(map, "district");
    a.address = text(map, "address");
    a.tag = text(map, "tag");
    const Json &isDefault = jsonField(map, "is_default");
    a.isDefault = isDefault.is_boolean() && isDefault.get<bool>();
    return a;
}

Json Address::toJson() const
{
    Json out = Json::object();
    if (id > 0)
        out["id"] = id;
    out["name"] = name.toStdString();
    out["phone"] = phone.toStdString();
    out["city"] = city.toStdString();
    out["district"] = district.toStdString();
    out["address"] = address.toStdString();
    out["tag"] = tag.toStdString();
    out["province_code"] = provinceCode.toStdString();
    out["city_code"] = cityCode.toStdString();
    out["district_code"] = districtCode.toStdString();
    out["is_default"] = isDefault;
    return out;
}

} // namespace velmora
