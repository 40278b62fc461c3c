#include "data/chat_interactions.h"

#include "data/local/chat_database.h"

#include <stdexcept>

namespace velmora {

QCoro::Task<> saveInteraction(ChatDatabase *database, Json record)
{
    const Json &room = jsonField(record, "room_id");
    const Json &message = jsonField(record, "message_id");
    const Json &version = jsonField(record, "version");
    if (!room.is_number_integer() || !message.is_number_integer() || !version.is_number_integer())
        co_return;
    const QString name =
        QStringLiteral("interaction.%1.%2").arg(room.get<std::int64_t>()).arg(message.get<std::int64_t>());
    const std::int64_t incoming = version.get<std::int64_t>();
    const QString text = compactJsonText(record);
    auto job = [name, incoming, text](ChatTransaction &t) {
        const std::optional<QString> stored = t.readValue(name);
        if (stored) {
            const Json current = parseJson(*stored);
            if (!current.is_object())
                throw std::invalid_argument("stored interaction record is not an object");
            if (jsonField(current, "recalled") == Json(true))
                return;
            const Json &storedVersion = jsonField(current, "version");
            if (!storedVersion.is_null() && !storedVersion.is_number_integer())
                throw std::invalid_argument("stored interaction version is not an integer");
            if ((storedVersion.is_null() ? 0 : storedVersion.get<std::int64_t>()) >= incoming)
                return;
        }
        t.putValue(name, text);
    };
    co_await database->transaction(std::move(job));
}

} // namespace velmora
