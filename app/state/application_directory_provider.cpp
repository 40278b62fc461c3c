/*
 * Turns the cached applications entry of the account's chat database into a directory object,
 * built anew for each list of values the database emits. The database is watched, so a different
 * one starts a new stream.
 */
#include "state/application_directory_provider.h"

#include "core/json/json.h"
#include "data/application_directory.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"

namespace velmora {

using DirectoryPtr = std::shared_ptr<const ApplicationDirectory>;

const StreamProvider<DirectoryPtr> applicationDirectoryProvider{
    "applicationDirectoryProvider", [](Ref &ref) {
        const auto db = ref.watch(chatDatabaseProvider);
        if (!db)
            return Stream<DirectoryPtr>::value(nullptr);
        return db->watchValuesWithPrefix(QStringLiteral("cache.applications"))
            .stream()
            .map([](const QStringList &values) -> DirectoryPtr {
                if (values.isEmpty())
                    return nullptr;
                // The watch goes by prefix and may match several entries; only the first is read.
                return std::make_shared<const ApplicationDirectory>(
                    ApplicationDirectory::fromJson(parseJson(values.first())));
            });
    }};

bool applicationsVerified(const ApplicationDirectory &directory)
{
    const Json &json = directory.json();
    if (!json.is_object())
        return false;
    const auto it = json.find("verified");
    // The type is tested before get<bool>(), which would throw on a string or number.
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

} // namespace velmora
