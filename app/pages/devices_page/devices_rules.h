#pragma once

// What the login devices page shows of each session entry.

#include "core/json/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmora {

struct DeviceRowValue {
    Q_GADGET
    QML_VALUE_TYPE(deviceRowValue)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString ip MEMBER ip)
    Q_PROPERTY(QString signedIn MEMBER signedIn)
    Q_PROPERTY(QString lastActive MEMBER lastActive)
    Q_PROPERTY(bool current MEMBER current)
public:
    QString title;
    QString icon;
    QString ip;
    QString signedIn;   // "登录时间: …"
    QString lastActive; // "最近活动: …"
    bool current = false;
    bool operator==(const DeviceRowValue &) const = default;
};

namespace devices {

// True only for the JSON value true.
bool isCurrent(const Json &entry);
// "当前设备", else the first of device_name and platform not blank (untrimmed), " #" and the
// id, else the generic name with the id.
QString title(const Json &entry);
// An ISO 8601 date-time as local "yyyy-MM-dd HH:mm:ss"; "—" when missing or unreadable.
QString timeText(const Json &value);
DeviceRowValue row(const Json &entry);
QList<DeviceRowValue> rows(const std::vector<Json> &entries);
// The session id to send back; none when the entry's id is not an integer.
std::optional<qint64> sessionId(const Json &entry);

} // namespace devices
} // namespace velmora
