#pragma once

// The rows of a forwarded chat record as its page shows them: read-only, in record order.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>

namespace velmora {

class AppLocalizations;
struct ChatRecord;

struct RecordRowValue {
    Q_GADGET
    QML_VALUE_TYPE(recordRowValue)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString text MEMBER text)
public:
    QString name;
    QString time;
    QString text; // a nested record is its title line only
    bool operator==(const RecordRowValue &) const = default;
};

namespace chat_record {

QList<RecordRowValue> recordRows(const AppLocalizations &texts, const QString &localeTag, const ChatRecord &record,
                                 std::int64_t nowMs);

} // namespace chat_record
} // namespace velmora
