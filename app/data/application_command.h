#pragma once

// A command of the applications service and the menu entries of an application's profile.

#include "core/json/json.h"

#include <QString>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

// A POST of the applications service. The body gets its own fresh "request_key" when the
// command is made, so re-sending the same command is idempotent on the service.
class ApplicationCommand {
public:
    ApplicationCommand(QString action, Json body);

    const QString &action() const { return m_action; }
    const Json &body() const { return m_body; }
    QString requestKey() const;
    bool operator==(const ApplicationCommand &) const = default;

private:
    QString m_action;
    Json m_body;
};

// The value as a list of maps (anything else dropped); none gives an empty list.
std::vector<Json> castJsonMaps(const Json &value);
// The sub-items of a menu entry.
std::vector<Json> menuItemsOf(const Json &entry);
// Entries with sub-items, or without them and of a type the client can open.
bool applicationMenuVisible(const Json &entry);

} // namespace velmora
