/*
 * Maps each item of a record to one row of name, short time label and text; the caller passes in
 * the current time, so all rows are labelled against one instant.
 */
#include "pages/chat_record_page/chat_record_rules.h"

#include "core/format/time_labels.h"
#include "data/bubble_texts.h"

namespace velmora::chat_record {

QList<RecordRowValue> recordRows(const AppLocalizations &texts, const QString &localeTag, const ChatRecord &record,
                                 std::int64_t nowMs)
{
    QList<RecordRowValue> rows;
    for (const ChatRecordItem &item : record.items)
        rows.push_back({item.name, shortTimeLabel(texts, localeTag, item.time, nowMs), chatRecordItemText(texts, item)});
    return rows;
}

} // namespace velmora::chat_record
