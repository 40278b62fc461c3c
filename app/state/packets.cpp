/*
 * Remembers the look of each packet by id, as one JSON object under a single key of the chat
 * store. build loads the map; remember adds a look by chaining a write behind the one before it,
 * so two writes never start from the same old map. Each write waits for the load, merges its look
 * into the current state, trims the map, publishes it and then stores it. The generation, raised
 * by each build, lets a queued write notice that it belongs to an earlier one.
 */
#include "state/packets.h"

#include "core/json/json.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/packets.h"
#include "state/session.h"

#include <QLoggingCategory>
#include <algorithm>
#include <limits>
#include <map>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcPacketLooks, "velmora.state.packets")

const QString kPacketLooksKey = QStringLiteral("packet.looks");

// Rethrows the stored exception to reach its message; one not derived from std::exception gives
// the general text.
QString packetFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace

const Provider<std::shared_ptr<PacketRepository>> packetRepositoryProvider{
    "packetRepositoryProvider",
    [](Ref &ref) { return std::make_shared<PacketRepository>(ref.watch(apiClientProvider)); }};

PacketLooks parsePacketLooks(const QString &stored, bool *malformed)
{
    PacketLooks looks;
    const Json map = parseJson(stored);
    // Set only for text that is not JSON at all: "[]" parses, so it gives an empty map without the
    // flag.
    if (malformed)
        *malformed = map.is_discarded();
    if (!map.is_object())
        return looks;
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool ok = false;
        const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
        // Entries are judged one by one: "12" with a text value is kept, while "0", "-3", "abc" or
        // a value that is not text is skipped and the rest still load.
        if (ok && id > 0 && it.value().is_string())
            looks.insert(id, toQString(it.value().get<std::string>()));
    }
    return looks;
}

QString packetLooksText(const PacketLooks &looks)
{
    // Puts the entries in rising numeric order, 9 before 10, whatever order the container keeps
    // them in.
    const std::map<qint64, QString> sorted(looks.keyValueBegin(), looks.keyValueEnd());
    Json map = Json::object();
    for (const auto &[id, look] : sorted)
        map[std::to_string(id)] = toJson(look);
    return compactJsonText(map);
}

QCoro::Task<PacketLooks> PacketLooksController::build(Ref ref)
{
    ++m_generation;
    auto self = shared_from_this();
    const std::shared_ptr<ChatDatabase> database = ref.watch(chatDatabaseProvider);
    if (!database)
        co_return PacketLooks{};
    try {
        auto reading = database->readValue(kPacketLooksKey);
        const std::optional<QString> stored = co_await std::move(reading);
        bool malformed = false;
        // A missing value reads as an empty object, so a store without looks is not logged as
        // malformed.
        PacketLooks looks = parsePacketLooks(stored.value_or(QStringLiteral("{}")), &malformed);
        if (malformed)
            qCWarning(lcPacketLooks).noquote() << "Packet looks: the stored value is not JSON";
        co_return looks;
    } catch (...) {
        // A failed read ends as an empty map, not as an error state, so writes waiting on future()
        // still go on.
        qCWarning(lcPacketLooks).noquote() << "Packet looks:" << packetFailureText(std::current_exception());
    }
    co_return PacketLooks{};
}

SharedResult<> PacketLooksController::remember(const PacketDetail &detail)
{
    // A packet without a look writes nothing, so it gets a finished result and does not join the
    // queue.
    const std::optional<QString> look = detail.look();
    if (!look) {
        SharedResult<> done;
        done.resolve();
        return done;
    }
    SharedResult<> done;
    // done becomes the new end of the queue and previous is what this write waits for: of looks A,
    // B and C, B waits for A and C for B.
    const SharedResult<> previous = std::exchange(m_pending, done);
    auto self = std::static_pointer_cast<PacketLooksController>(shared_from_this());
    (void)writeAfter(std::move(self), previous, done, detail.id, *look, m_generation);
    return done;
}

// Takes the controller as a shared_ptr, which keeps it alive while the write is queued, since
// remember does not hold on to this task.
QCoro::Task<> PacketLooksController::writeAfter(std::shared_ptr<PacketLooksController> self, SharedResult<> previous,
                                                SharedResult<> done, qint64 id, QString look,
                                                std::uint64_t generation)
{
    try {
        co_await previous;
    } catch (...) {
    }
    try {
        auto writing = self->write(id, std::move(look), generation);
        co_await std::move(writing);
    } catch (...) {
        qCWarning(lcPacketLooks).noquote() << "Packet looks:" << packetFailureText(std::current_exception());
    }
    // Reached after a failed write as well: left unresolved, it would hold up every later write.
    // The caller therefore learns that the write is over, not that it succeeded.
    done.resolve();
}

QCoro::Task<> PacketLooksController::write(qint64 id, QString look, std::uint64_t generation)
{
    PacketLooks looks;
    {
        // Waits for the stored map to load; writing earlier would replace it with one holding only
        // this look.
        auto loading = future();
        looks = co_await std::move(loading);
    }
    // A new account's store, or no provider at all: this look belongs to neither.
    if (generation != m_generation || !ref().mounted())
        co_return;
    // The state may be newer than the awaited value, so it wins when it has data.
    if (const PacketLooks *shown = state().valueOrNull())
        looks = *shown;
    if (const auto it = looks.constFind(id); it != looks.constEnd() && *it == look)
        co_return;
    looks.insert(id, look);
    // Drops the smallest ids until the map fits: one over the limit with 5, 8 and 9 loses 5. The
    // look just added goes too if its id is the smallest.
    while (looks.size() > kMaxLooks) {
        qint64 smallest = std::numeric_limits<qint64>::max();
        for (auto it = looks.cbegin(); it != looks.cend(); ++it)
            smallest = std::min(smallest, it.key());
        looks.remove(smallest);
    }
    // Published before it is stored, so the look shows at once and stays in the state even if the
    // write below fails.
    setData(looks);
    const std::shared_ptr<ChatDatabase> database = ref().read(chatDatabaseProvider);
    if (!database)
        co_return;
    auto putting = database->putValue(kPacketLooksKey, packetLooksText(looks));
    co_await std::move(putting);
}

const AsyncNotifierProvider<PacketLooksController> packetLooksProvider{"packetLooksProvider"};

} // namespace velmora
