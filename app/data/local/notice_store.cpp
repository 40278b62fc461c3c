/*
 * Keeps service notices as JSON texts in the chat store's key_values table, one key per notice id,
 * beside marker keys for deletions, pending reads, the cleared-through id and the hidden flag.
 * Each operation is a job handed to the database, and those that write run as a transaction, so
 * notices and markers change together. Deleting and clearing leave markers that putNotice checks
 * first, which keeps a removed notice from returning when it arrives again.
 */
#include "data/local/notice_store.h"

#include "core/api/format_exception.h"
#include "data/local/chat_database.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

const QString kItem = QStringLiteral("notice.item.");
const QString kDeleted = QStringLiteral("notice.deleted.");
const QString kNoticeReadPendingPrefix = QStringLiteral("notice.read_pending.");
const QString kClearedThrough = QStringLiteral("notice.cleared_through");
const QString kHidden = QStringLiteral("notice.hidden");

// Throws on a text that is not a JSON object, so one bad stored notice makes storedNotices fail,
// and with it both notices() and clear().
ServiceNotice decodeStored(const QString &text)
{
    const Json json = parseJson(text);
    if (!json.is_object())
        throw std::invalid_argument("stored notice is not an object");
    return ServiceNotice::fromJson(json);
}

// A missing or non-numeric mark counts as 0, which blocks nothing because putNotice refuses ids
// below 1.
std::int64_t clearedThrough(ChatTransaction &t)
{
    bool ok = false;
    const qint64 value = t.readValue(kClearedThrough).value_or(QString()).toLongLong(&ok);
    return ok ? value : 0;
}

QList<ServiceNotice> storedNotices(ChatTransaction &t)
{
    QList<ServiceNotice> list;
    for (const QString &text : t.valuesListWithPrefix(kItem))
        list.append(decodeStored(text));
    // Newest first, with the higher id winning a tie; the order by key that the list arrives in is
    // textual.
    std::sort(list.begin(), list.end(), [](const ServiceNotice &a, const ServiceNotice &b) {
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
    });
    return list;
}

} // namespace

QCoro::Task<bool> LocalNoticeStore::putNotice(Json notice) const
{
    auto job = [notice](ChatTransaction &t) {
        ServiceNotice arriving = ServiceNotice::fromJson(notice);
        if (arriving.id < 1)
            throw FormatException(QStringLiteral("Notice ID missing"));
        // With a mark of 40, notice 38 is dropped and 41 goes on.
        if (arriving.id <= clearedThrough(t))
            return false;
        const QString id = QString::number(arriving.id);
        if (t.readValue(kDeleted + id) == QStringLiteral("1"))
            return false;
        // A notice already read here stays read, even if the arriving copy says unread.
        const std::optional<QString> stored = t.readValue(kItem + id);
        if (stored && decodeStored(*stored).isRead)
            arriving = arriving.asRead();
        t.putValue(kItem + id, compactJsonText(arriving.toJson()));
        // A repeat refreshes the stored content but returns false; only a first arrival resets the
        // hidden flag and returns true.
        if (stored)
            return false;
        t.putValue(kHidden, QStringLiteral("0"));
        return true;
    };
    co_return co_await database->transaction(std::move(job));
}

QCoro::Task<> LocalNoticeStore::deleteNotice(std::int64_t id) const
{
    auto job = [id](ChatTransaction &t) {
        const QString text = QString::number(id);
        // Written even if the notice is not stored, so a later arrival of this id is still
        // refused.
        t.putValue(kDeleted + text, QStringLiteral("1"));
        t.deleteValue(kItem + text);
        t.deleteValue(kNoticeReadPendingPrefix + text);
    };
    co_await database->transaction(std::move(job));
}

QCoro::Task<> LocalNoticeStore::markRead(QList<std::int64_t> ids) const
{
    auto job = [ids](ChatTransaction &t) {
        for (const std::int64_t id : ids) {
            const QString text = QString::number(id);
            const std::optional<QString> stored = t.readValue(kItem + text);
            if (!stored)
                continue;
            const ServiceNotice notice = decodeStored(*stored);
            // Skipping read notices avoids a new pending marker for them.
            if (notice.isRead)
                continue;
            t.putValue(kItem + text, compactJsonText(notice.asRead().toJson()));
            t.putValue(kNoticeReadPendingPrefix + text, text);
        }
    };
    co_await database->transaction(std::move(job));
}

QCoro::Task<QList<ServiceNotice>> LocalNoticeStore::notices() const
{
    auto job = [](ChatTransaction &t) { return storedNotices(t); };
    co_return co_await database->run(std::move(job));
}

QCoro::Task<> LocalNoticeStore::clear() const
{
    auto job = [](ChatTransaction &t) {
        const QList<ServiceNotice> list = storedNotices(t);
        // Starting from the old mark means it never moves back: a mark of 40 with notices 42 and
        // 45 becomes 45, and with no notices stays 40.
        std::int64_t through = clearedThrough(t);
        for (const ServiceNotice &notice : list)
            through = std::max(through, notice.id);
        t.putValue(kClearedThrough, QString::number(through));
        t.putValue(kHidden, QStringLiteral("1"));
        for (const ServiceNotice &notice : list)
            t.deleteValue(kItem + QString::number(notice.id));
    };
    co_await database->transaction(std::move(job));
}

} // namespace velmora
