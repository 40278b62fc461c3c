#pragma once

// What the authorized apps page shows of each grant.

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {

struct GrantRowValue {
    Q_GADGET
    QML_VALUE_TYPE(grantRowValue)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString scopes MEMBER scopes)
    Q_PROPERTY(QString times MEMBER times)
    Q_PROPERTY(bool revocable MEMBER revocable)
public:
    QString title;
    QString scopes;
    QString times;
    bool revocable = false;
    bool operator==(const GrantRowValue &) const = default;
};

namespace authorized_apps {

// A scope's description (Chinese only, by design), else the scope as text.
QString scopeText(const Json &scope);
// A list's scopes joined with " · "; a text as it is; otherwise empty.
QString scopesLine(const Json &scopes);
// Unix seconds read leniently as local "yyyy-MM-dd HH:mm:ss"; "—" when absent or below 1.
QString timeText(const Json &value);
// The grant's client id; a grant without a non-empty one cannot be revoked.
QString clientId(const Json &grant);
GrantRowValue row(const Json &grant);
QList<GrantRowValue> rows(const std::vector<Json> &grants);

} // namespace authorized_apps
} // namespace velmora
