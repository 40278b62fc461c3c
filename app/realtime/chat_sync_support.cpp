/*
 * Helpers that read loosely typed values, sort failures and run tasks for the sync code. The
 * readers answer nullopt or an empty list for input they cannot use, while the failure helpers
 * rethrow a stored exception to learn its type. They share no state, so calls need no order.
 */
#include "realtime/chat_sync_support.h"

#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "data/chat_interactions.h"
#include "realtime/realtime_exception.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace chatsync {

std::optional<std::int64_t> integer(const Json &value)
{
    // is_number_integer() also accepts unsigned values, and one above INT64_MAX would turn
    // negative in the conversion: 9223372036854775808 gives nullopt.
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> textInt(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString valueText(const Json &value)
{
    if (value.is_string())
        return jsonText(value);
    return compactJsonText(value);
}

bool isUnreadable(const std::exception_ptr &failure)
{
    // Rethrowing lets the catch clauses test the type, so the pointer must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const FormatException &) {
        return true;
    } catch (const Json::exception &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FormatException &e) {
        return e.toString();
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const RealtimeException &e) {
        // The named types come before std::exception, which would otherwise catch any of them
        // derived from it.
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QList<Room> cachedRooms(const std::optional<QString> &directory)
{
    QList<Room> rooms;
    if (!directory)
        return rooms;
    try {
        const Json rooted = parseJson(*directory);
        const Json &list = jsonField(rooted, "rooms");
        if (!list.is_array())
            return {};
        for (const Json &room : list)
            rooms.append(Room::fromJson(room));
    } catch (...) {
        // One undecodable room also discards those already appended: the result is the whole list
        // or nothing.
        return {};
    }
    return rooms;
}

void writeRecalledInteraction(ChatTransaction &t, std::int64_t roomId, std::int64_t messageId)
{
    t.putValue(interactionKey(roomId, messageId), compactJsonText(recalledInteraction(roomId, messageId)));
}

Json keyed(const char *key, Json value)
{
    Json object = Json::object();
    object[key] = std::move(value);
    return object;
}

void detach(QCoro::Task<> task)
{
    // The task is a parameter, not a capture: parameters live in the coroutine frame, while the
    // lambda object is gone once this statement ends.
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

QCoro::Task<> ignoreFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace chatsync

QString idRanges(QList<std::int64_t> ids)
{
    if (ids.isEmpty())
        return QStringLiteral("-");
    std::sort(ids.begin(), ids.end());
    QStringList runs;
    qsizetype i = 0;
    // Each pass takes the longest run from i, letting duplicates through: 7,2,1,2,3 sorts to
    // 1,2,2,3,7 and gives "1-3,7".
    while (i < ids.size()) {
        qsizetype j = i;
        while (j + 1 < ids.size() && (ids[j + 1] == ids[j] || ids[j + 1] == ids[j] + 1))
            ++j;
        // Compares values, not positions, so 5,5 prints as "5".
        runs << (ids[i] == ids[j] ? QString::number(ids[i])
                                  : QString::number(ids[i]) + QLatin1Char('-') + QString::number(ids[j]));
        i = j + 1;
    }
    return runs.join(QLatin1Char(','));
}

} // namespace velmora
