/*
 * Converts an address between its JSON map and the struct. Reading takes each field by itself, so
 * one bad field does not reject the rest, and writing always sends the texts, even when empty.
 */
#include "data/address.h"

#include "data/json_fields.h"

namespace velmora {

Address Address::fromJson(const Json &map)
{
    Address a;
    a.id = jsonInt(jsonField(map, "id"));
    a.name = textAt(map, "name");
    a.phone = textAt(map, "phone");
    a.city = textAt(map, "city");
    a.provinceCode = textAt(map, "province_code");
    a.province = textAt(map, "province");
    a.cityCode = textAt(map, "city_code");
    a.districtCode = textAt(map, "district_code");
    a.district = textAt(map, "district");
    a.address = textAt(map, "address");
    a.tag = textAt(map, "tag");
    const Json &isDefault = jsonField(map, "is_default");
    // Only a JSON true counts; 1 or "true" gives false, and the type check keeps get from
    // throwing.
    a.isDefault = isDefault.is_boolean() && isDefault.get<bool>();
    return a;
}

Json Address::toJson() const
{
    Json out = Json::object();
    // An address not saved yet goes out without an id.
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
