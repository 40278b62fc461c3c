/*
 * Reads the stored looks of the red packets from the chat database and turns them into a map by
 * packet id. A bad entry costs only itself; a stored value that is not a JSON object gives an
 * empty map.
 */
#include "ui/bubbles/packet_looks.h"

#include "core/json/json.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"

namespace velmora {

PacketLooks parsePacketLooks(const QString &stored)
{
    PacketLooks looks;
    const Json map = parseJson(stored);
    if (!map.is_object())
        return looks;
    for (auto it = map.begin(); it != map.end(); ++it) {
        bool ok = false;
        // JSON keys are text, and the whole key must be a number: "12" is kept, while "12a", "0"
        // and "-3" are skipped.
        const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
        if (ok && id > 0 && it.value().is_string())
            looks.insert(id, toQString(it.value().get<std::string>()));
    }
    return looks;
}

namespace {

const FutureProvider<PacketLooks> packetLooksProviderInstance{
    "packetLooksProvider", [](Ref ref) -> QCoro::Task<PacketLooks> {
        const auto database = ref.watch(chatDatabaseProvider);
        if (!database)
            co_return PacketLooks{};
        const std::optional<QString> stored = co_await database->readValue(QStringLiteral("packet.looks"));
        // A key that was never written reads as an empty map, not as an error.
        co_return stored ? parsePacketLooks(*stored) : PacketLooks{};
    }};

} // namespace

const FutureProvider<PacketLooks> &packetLooksProvider = packetLooksProviderInstance;

} // namespace velmora
