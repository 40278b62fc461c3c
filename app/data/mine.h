#pragma once

#include "core/json/json.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace velmora {

// A saved favourite of the "mine" group.
struct Favorite {
    std::int64_t id = 0;
    QString kind; // "link", "image", "file", ...
    QString content;
    QString title;
    QString source;
    QString name;
    std::int64_t size = 0;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> duration;
    std::int64_t createdAt = 0; // Unix seconds

    static Favorite fromJson(const Json &map);
    // The link of a "link" favourite; none for other kinds or an unparsable link.
    std::optional<QUrl> linkUri() const;
    bool operator==(const Favorite &) const = default;
};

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
