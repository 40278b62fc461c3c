#pragma once

// Keys, small readers and the store-step record shared by the sync engine's sources.

#include "core/json/json.h"
#include "data/local/chat_database.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace velmora {

// What a store step did, for the work after its commit.
struct SyncStored {
    PutResult result;
    std::int64_t marker = 0; // read only for a read candidate
    bool readNow = false;
    bool own = false;
    bool mentioned = false;
    bool historical = false;
};

// Ids as ascending runs ("1-3,7"), "-" when there are none.
QString idRanges(QList<std::int64_t> ids);

namespace chatsync {

inline constexpr const char *kDeviceKeyKey = "device_key";
inline constexpr const char *kDeviceRegisteredKey = "device_registered";
inline constexpr const char *kPushInitializedKey = "sync.push.initialized";
inline constexpr const char *kHistoryRecentKey = "sync.history_recent_v1";
inline constexpr const char *kNoticeSnapshotKey = "sync.notice_snapshot_through";
inline constexpr const char *kDirectoryVersionKey = "sync.directory.version";
inline constexpr const char *kDirectoryCacheKey = "cache.directory";
inline constexpr const char *kContactsCacheKey = "cache.contacts";
inline constexpr const char *kGroupCachePrefix = "cache.group.";
inline constexpr const char *kReadPendingPrefix = "read.pending.";
inline constexpr const char *kReadAppliedPrefix = "read.applied.";
inline constexpr const char *kPeerReadsKey = "read.peers";
inline constexpr const char *kOutboxEpochPrefix = "chat.outbox.epoch.";
inline constexpr const char *kE2eeIntentPrefix = "e2ee.intent.";
inline constexpr const char *kE2eeOutboxPrefix = "e2ee.outbox.";
// Stored on an entry whose room's epoch moved on or that the user blocked.
inline constexpr const char *kSendExpiredText = "这条待发送消息已失效，请重新发送";
// Bytes per upload request.
inline constexpr qint64 kUploadChunk = 262'144;
inline constexpr qsizetype kMaxTextRunes = 5000;

// A JSON integer (not a float, not text), none otherwise.
std::optional<std::int64_t> integer(const Json &value);
// Decimal text as an integer, none when absent or not a number.
std::optional<std::int64_t> textInt(const std::optional<QString> &text);
QString boolText(bool value);
// A reply value as it reads in a log line ("null" when absent).
QString valueText(const Json &value);
// The failure says the item itself cannot be read (bad form, unknown kind), so handing it
// over again would never help.
bool isUnreadable(const std::exception_ptr &failure);
// The failure as its own type names it ("FormatException: …", "ApiException(…)").
QString errorText(const std::exception_ptr &failure);
// The "rooms" of a cached directory; empty when anything fails to decode.
QList<Room> cachedRooms(const std::optional<QString> &directory);
// The recalled form of a message's interaction record.
void writeRecalledInteraction(ChatTransaction &t, std::int64_t roomId, std::int64_t messageId);

// {key: value}; brace-built objects with literal keys trip g++ 12 inside coroutines.
Json keyed(const char *key, Json value);

// Runs the task on its own; its failure is dropped.
void detach(QCoro::Task<> task);
QCoro::Task<> ignoreFailure(QCoro::Task<> task);

// A failure of the send path, with the code stored on the entry; it never leaves sendEntry.
class SendFailure : public std::exception {
public:
    explicit SendFailure(QString code) : m_code(std::move(code)), m_what(m_code.toStdString()) {}
    const QString &code() const noexcept { return m_code; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    std::string m_what;
};

// The error stored on an entry whose send failed with `failure`: a failure code
// ("OFFLINE", "CONFIRMATION_TIMEOUT", "GENERIC", …) or the service's readable text.
QString storedSendError(const std::exception_ptr &failure);

// The first `count` code points of the text (a surrogate pair counts once).
QString firstCodePoints(const QString &text, qsizetype count);

// A state error with a fixed English message.
class SyncStateException : public std::exception {
public:
    explicit SyncStateException(QString message)
        : m_message(std::move(message)), m_what(QStringLiteral("Bad state: %1").arg(m_message).toStdString())
    {
    }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

} // namespace chatsync
} // namespace velmora
