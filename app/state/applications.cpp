/*
 * Supplies what the application pages read: the bootstrap answer, the local store, an
 * application's public record, its shop status and its tip wallet. The public record is looked up
 * in the cached directory first and fetched from the service only when the application is not
 * followed there. The fetching providers watch the user id, so a change of user runs them again.
 */
#include "state/applications.h"

#include "core/api/api_exception.h"
#include "data/application_directory.h"
#include "data/applications_repository.h"
#include "data/community_repository.h"
#include "data/service_shop_repository.h"
#include "data/local/application_store.h"
#include "data/local/chat_database_providers.h"
#include "state/application_directory_provider.h"
#include "state/session.h"

namespace velmora {

const Provider<std::shared_ptr<ApplicationsRepository>> applicationsRepositoryProvider{
    "applicationsRepositoryProvider",
    [](Ref &ref) { return std::make_shared<ApplicationsRepository>(ref.watch(apiClientProvider)); }};

const FutureProvider<Json> applicationsBootProvider{
    "applicationsBootProvider",
    [](Ref ref) -> QCoro::Task<Json> {
        // The value is not used; watching it is what ties the answer to the signed-in user.
        ref.watch(userIdProvider);
        const std::shared_ptr<ApplicationsRepository> repository = ref.watch(applicationsRepositoryProvider);
        auto loading = repository->get(QStringLiteral("bootstrap"));
        co_return co_await std::move(loading);
    },
    Lifetime::AutoDispose};

const Provider<std::shared_ptr<LocalApplicationStore>> applicationStoreProvider{
    "applicationStoreProvider", [](Ref &ref) -> std::shared_ptr<LocalApplicationStore> {
        // The store is given only a raw pointer to the database, so the deleter captures this
        // shared pointer and releases it after the store is deleted.
        const std::shared_ptr<ChatDatabase> database = ref.watch(chatDatabaseProvider);
        if (!database)
            return nullptr;
        // The store keeps its database open for as long as someone holds it.
        return std::shared_ptr<LocalApplicationStore>(new LocalApplicationStore(database.get()),
                                                      [database](LocalApplicationStore *store) { delete store; });
    }};

namespace {
// The parameters are taken by value because the coroutine outlives the call that made it;
// references could dangle once it suspends.
QCoro::Task<Json> unfollowedDetail(Ref ref, QString publicId)
{
    ref.watch(userIdProvider);
    const std::shared_ptr<ApplicationsRepository> repository = ref.watch(applicationsRepositoryProvider);
    Json query = Json::object();
    query["public_id"] = publicId.toStdString();
    co_return co_await repository->get(QStringLiteral("detail"), std::move(query));
}
} // namespace

const FutureProviderFamily<Json, QString> unfollowedPublicProvider{
    "unfollowedPublicProvider", [](Ref ref, QString publicId) { return unfollowedDetail(std::move(ref), publicId); },
    Lifetime::AutoDispose};

const FutureProviderFamily<Json, QString> applicationPublicProvider{
    "applicationPublicProvider",
    [](Ref ref, QString publicId) -> QCoro::Task<Json> {
        ref.watch(userIdProvider);
        // Watched, so each new directory runs this provider again and a follow or unfollow written
        // to the cache changes the answer.
        const AsyncValue<std::shared_ptr<const ApplicationDirectory>> value = ref.watch(applicationDirectoryProvider);
        std::shared_ptr<const ApplicationDirectory> directory;
        // Two kinds of null meet here: no pointer means the directory is not known yet and must be
        // awaited, while a pointer to a null directory means that none is stored, which needs no
        // wait.
        if (const auto *known = value.valueOrNull()) {
            directory = *known;
        } else {
            auto waiting = ref.future(applicationDirectoryProvider);
            directory = co_await std::move(waiting);
        }
        // Checked before the lookup, so a directory that is switched off fails even for an
        // application it still lists as followed.
        if (directory && !directory->enabled())
            throw ApiException(QStringLiteral("SERVICE_UNAVAILABLE"), QString());
        if (directory)
            if (std::optional<Json> entry = directory->followed(publicId))
                co_return *entry;
        // Reached with no directory or no followed entry. Going through the provider lets this
        // share one fetch with others that ask for the same id.
        auto detail = ref.future(unfollowedPublicProvider(publicId));
        co_return co_await std::move(detail);
    },
    Lifetime::AutoDispose};

// Declared without the AutoDispose lifetime of the detail providers above, so an answer is not
// dropped just because nobody watches it.
const FutureProviderFamily<Json, QString> applicationShopStatusProvider{
    "applicationShopStatusProvider", [](Ref ref, QString publicId) -> QCoro::Task<Json> {
        ref.watch(userIdProvider);
        const std::shared_ptr<ServiceShopRepository> shops = ref.watch(serviceShopRepositoryProvider);
        Json query = Json::object();
        query["public_id"] = publicId.toStdString();
        auto asking = shops->get(QStringLiteral("status"), std::move(query));
        co_return co_await std::move(asking);
    }};

QCoro::Task<std::optional<Json>> loadTipWallet(ProviderContainer &container, QString serviceId)
{
    // The container is used only here, before the first wait; afterwards the coroutine relies on
    // its own shared pointer to the repository.
    const std::shared_ptr<CommunityRepository> community = container.read(communityRepositoryProvider);
    Json query = Json::object();
    query["service_id"] = serviceId.toStdString();
    try {
        auto asking = community->get(QStringLiteral("tip_wallet"), std::move(query));
        co_return co_await std::move(asking);
    } catch (const ApiException &e) {
        // Only this code means that there is no wallet and leads on to the empty result; other
        // errors, a network failure for example, are thrown on.
        if (e.code() != QLatin1String("API_ENDPOINT_UNAVAILABLE"))
            throw;
    }
    co_return std::nullopt;
}

} // namespace velmora
