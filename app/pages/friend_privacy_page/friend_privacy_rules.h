#pragma once

// What the friend-privacy pages show of the settings: the switches of the ways to add the
// user, the phone row and the note under them; and the block list's filter and rows.

#include "core/json/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {

// One switch of the ways page.
struct FriendWayValue {
    Q_GADGET
    QML_VALUE_TYPE(friendWayValue)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(bool checked MEMBER checked CONSTANT)
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
public:
    QString key; // the settings key, "allow_" and the way
    QString title;
    QString subtitle;
    bool checked = false;
    bool enabled = true;
    bool operator==(const FriendWayValue &) const = default;
};

namespace friend_privacy {

// The five switches in order; every one disabled while busy, the phone one also unless the
// phone way can be opened or is open already (so it can always be closed).
QList<FriendWayValue> wayRows(const Json &settings, bool busy, bool chinese);
// The note under the ways: all closed, or what closing one keeps.
QString waysNote(const Json &settings, bool chinese);
// A block-list row is shown when "name", a space and "remark", lower-cased, contain the
// filter (trimmed and lower-cased by the caller).
bool blockMatches(const Json &entry, const QString &filter);
QString normalizedFilter(const QString &text);
// The title of a block-list row: the remark when present, else the name.
QString blockTitle(const Json &entry);
// "created_at" as a local date, yyyy-MM-dd.
QString blockDate(const Json &entry);

} // namespace friend_privacy
} // namespace velmora
