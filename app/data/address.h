#pragma once

#include "core/json/json.h"

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace velmora {

// A postal address of the user's address book; id 0 means not saved yet.
struct Address {
    std::int64_t id = 0;
    QString name;
    QString phone;
    QString city;
    QString provinceCode;
    QString province;
    QString cityCode;
    QString districtCode;
    QString district;
    QString address;
    QString tag;
    bool isDefault = false;

    // Reads leniently and checks nothing.
    static Address fromJson(const Json &map);
    // The body of "address_save"; the province name is not sent.
    Json toJson() const;
    bool operator==(const Address &) const = default;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::Address)
