/*
 * Turns the JSON of a session entry into the texts a device row shows. rows() passes the entries
 * one by one through row(), which combines the title, the icon, the address and two labelled
 * times. Fields are read leniently: a text field of the wrong type becomes an empty string and an
 * unreadable time becomes a dash, so one odd entry does not cost the user the list.
 */
#include "pages/devices_page/devices_rules.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"

#include <QDateTime>

namespace velmora::devices {

namespace {

QString textOf(const Json &entry, const char *key)
{
    const Json &value = jsonField(entry, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

bool isCurrent(const Json &entry)
{
    return jsonField(entry, "current") == Json(true);
}

QString title(const Json &entry)
{
    if (isCurrent(entry))
        return localizedPick("当前设备", "This device");
    QString name;
    // A name made only of blanks counts as missing: with device_name "  " and platform "Android"
    // the title starts with "Android", followed by " #" and the id.
    for (const char *key : {"device_name", "platform"}) {
        const QString text = textOf(entry, key);
        if (!text.trimmed().isEmpty()) {
            name = text;
            break;
        }
    }
    if (name.isEmpty())
        name = localizedPick("登录设备", "Login devices");
    return name + QStringLiteral(" #") + jsonText(jsonField(entry, "id"));
}

QString timeText(const Json &value)
{
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        // Second attempt for text that the format with milliseconds rejects. If both fail, control
        // falls through to the dash.
        if (!t.isValid())
            t = QDateTime::fromString(text, Qt::ISODate);
        if (t.isValid()) {
            const QString shown = formatLocalSeconds(t.toSecsSinceEpoch());
            if (!shown.isEmpty())
                return shown;
        }
    }
    return QStringLiteral("—");
}

DeviceRowValue row(const Json &entry)
{
    DeviceRowValue out;
    out.current = isCurrent(entry);
    out.title = title(entry);
    out.icon = out.current ? QStringLiteral("📱") : QStringLiteral("🖥");
    out.ip = textOf(entry, "ip");
    out.signedIn = localizedPick("登录时间", "Signed in") + QStringLiteral(": ") +
                   timeText(jsonField(entry, "created_at"));
    out.lastActive = localizedPick("最近活动", "Last activity") + QStringLiteral(": ") +
                     timeText(jsonField(entry, "refresh_at"));
    return out;
}

QList<DeviceRowValue> rows(const std::vector<Json> &entries)
{
    QList<DeviceRowValue> out;
    for (const Json &entry : entries)
        out << row(entry);
    return out;
}

std::optional<qint64> sessionId(const Json &entry)
{
    const Json &id = jsonField(entry, "id");
    // Text such as "12" and a fraction such as 12.5 are both refused, not converted. title() is
    // looser and still prints such an id, so a row can show an id that revoking rejects.
    if (!id.is_number_integer())
        return std::nullopt;
    return id.get<qint64>();
}

} // namespace velmora::devices
