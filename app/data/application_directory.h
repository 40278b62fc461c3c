#pragma once

#include "core/json/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace velmora {

// The checked directory of followed applications, kept exactly as the service sent it.
class ApplicationDirectory {
public:
    // Throws FormatException "Invalid application directory" for a bad envelope and
    // "Invalid followed application" for a bad or repeated entry.
    static ApplicationDirectory fromJson(const Json &value);

    const Json &json() const { return m_json; }
    bool enabled() const;
    std::vector<Json> following() const;
    // The first followed application with that public id (compared as text), or none.
    std::optional<Json> followed(const QString &publicId) const;

private:
    explicit ApplicationDirectory(Json json) : m_json(std::move(json)) {}
    Json m_json;
};

} // namespace velmora
