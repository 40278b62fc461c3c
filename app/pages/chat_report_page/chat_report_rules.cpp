/*
 * Decides which stored messages can serve as evidence, how a tap changes the picked ids, and how
 * the result becomes a request body. The functions keep no state: each takes the current lists and
 * returns a new value. Pick order carries through picked into reportBody, where the first pick
 * also becomes message_id.
 */
#include "pages/chat_report_page/chat_report_rules.h"

#include "data/bubble_texts.h"
#include "data/chat_models.h"

namespace velmora::chat_report {

QString entryPreview(const AppLocalizations &texts, const ChatEntry &entry)
{
    return entry.senderName + QStringLiteral(": ") + quotePreviewText(texts, entry.toQuote());
}

bool isCandidate(const ChatEntry &entry)
{
    return entry.kind != QLatin1String("call") && entry.kind != QLatin1String("system") && entry.messageId &&
           !entry.recalledAt;
}

QString evidenceText(const QList<Evidence> &evidence)
{
    QString text;
    for (const Evidence &e : evidence) {
        if (e.preview.isEmpty())
            continue;
        // The 1 is the line break, counted for the first preview too: a first preview of 4899
        // characters fits and one of 4900 does not. The loop stops there instead of trying shorter
        // previews later on, yet reportBody still lists the ids of the messages left out.
        if (text.size() + 1 + e.preview.size() > kMaxEvidenceText)
            break;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += e.preview;
    }
    return text;
}

Json reportBody(qint64 peerId, qint64 roomId, const QList<Evidence> &evidence, const QString &reason,
                const QString &requestKey)
{
    Json ids = Json::array();
    for (const Evidence &e : evidence)
        ids.push_back(e.id);
    Json body = Json::object();
    body["peer_id"] = peerId;
    body["room_id"] = roomId;
    // 0 stands for a report without any message.
    body["message_id"] = evidence.isEmpty() ? qint64(0) : evidence.first().id;
    body["message_ids"] = std::move(ids);
    body["reason"] = reason.trimmed().toStdString();
    body["evidence"] = evidenceText(evidence).toStdString();
    body["request_key"] = requestKey.toStdString();
    return body;
}

QList<qint64> toggled(QList<qint64> selected, qint64 id, int maximum)
{
    // Removal is tried first, so a picked id can be taken off even when the list is full.
    if (selected.removeAll(id) > 0)
        return selected;
    if (selected.size() < maximum)
        selected.push_back(id);
    return selected;
}

QList<Evidence> picked(const QList<qint64> &selected, const QList<Evidence> &candidates)
{
    QList<Evidence> out;
    for (const qint64 id : selected)
        for (const Evidence &c : candidates)
            if (c.id == id) {
                out.push_back(c);
                break;
            }
    return out;
}

} // namespace velmora::chat_report
