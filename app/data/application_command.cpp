/*
 * Builds commands that carry their own request key, and reads the menu entries of a profile.
 */
#include "data/application_command.h"

#include "core/api/random.h"

#include <QStringList>

namespace velmora {

// A body that is not an object is replaced by an empty one, so the key can be added.
ApplicationCommand::ApplicationCommand(QString action, Json body)
    : m_action(std::move(action)), m_body(body.is_object() ? std::move(body) : Json::object())
{
    // Overwrites a "request_key" the caller may have put in the body.
    m_body["request_key"] = newRequestKey().toStdString();
}

QString ApplicationCommand::requestKey() const
{
    return jsonText(jsonField(m_body, "request_key"));
}

std::vector<Json> castJsonMaps(const Json &value)
{
    return jsonMaps(value);
}

std::vector<Json> menuItemsOf(const Json &entry)
{
    return jsonMaps(jsonField(entry, "items"));
}

bool applicationMenuVisible(const Json &entry)
{
    // Sub-items make an entry visible whatever its type.
    if (!menuItemsOf(entry).empty())
        return true;
    static const QStringList openable{QStringLiteral("introduction"), QStringLiteral("posts"), QStringLiteral("web"),
                                      QStringLiteral("application"), QStringLiteral("shop")};
    return openable.contains(jsonText(jsonField(entry, "type")));
}

} // namespace velmora
