#pragma once

// A report about a user: its evidence, the one request body sent for it, and the choice of
// evidence among the room's stored messages.

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmora {
struct ChatEntry;
class AppLocalizations;
}

namespace velmora::chat_report {

// At most this many messages are picked, and this many characters of previews sent.
inline constexpr int kMaxEvidence = 20;
inline constexpr int kMaxEvidenceText = 4900;
// Asked of the store (it serves at most 100).
inline constexpr int kCandidateLimit = 120;

struct Evidence {
    qint64 id = 0;
    QString preview;
    bool operator==(const Evidence &) const = default;
};

// The sender's name, ": " and the quote preview of the entry.
QString entryPreview(const AppLocalizations &texts, const ChatEntry &entry);
// A message of the room that can be evidence: not a call or system line, known to the
// service, not recalled.
bool isCandidate(const ChatEntry &entry);

// The non-empty previews joined by line breaks, stopping before the first that would pass
// the limit.
QString evidenceText(const QList<Evidence> &evidence);

// The body, keys in the service's order: peer_id, room_id, message_id, message_ids, reason,
// evidence, request_key.
Json reportBody(qint64 peerId, qint64 roomId, const QList<Evidence> &evidence, const QString &reason,
                const QString &requestKey);

// A tap on a candidate: removes its id, or adds it while fewer than the maximum are picked.
QList<qint64> toggled(QList<qint64> selected, qint64 id, int maximum = kMaxEvidence);
// What Done returns: the picked ids in pick order with the candidates' previews; ids that are
// not among the candidates are left out.
QList<Evidence> picked(const QList<qint64> &selected, const QList<Evidence> &candidates);

} // namespace velmora::chat_report
