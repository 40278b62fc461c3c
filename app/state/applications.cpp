#include "state/applications.h"

#include "data/applications_repository.h"
#include "data/local/application_store.h"
#include "data/local/chat_database_providers.h"
#include "state/session.h"

namespace velmora {

const Provider<std::shared_ptr<ApplicationsRepository>> applicationsRepositoryProvider{
    "applicationsRepositoryProvider",
    [](Ref &ref) { return std::make_shared<ApplicationsRepository>(ref.watch(apiClientProvider)); }};

const FutureProvider<Json> applicationsBootProvider{
    "applicationsBootProvider",
    [](Ref ref) -> QCoro::Task<Json> {
        ref.watch(userIdProvider);
        const std::shared_ptr<ApplicationsRepository> repository = ref.watch(applicationsRepositoryProvider);
        auto loading = repository->get(QStringLiteral("bootstrap"));
        co_return co_await std::move(loading);
    },
    Lifetime::AutoDispose};

const Provider<std::shared_ptr<LocalApplicationStore>> applicationStoreProvider{
    "applicationStoreProvider", [](Ref &ref) -> std::shared_ptr<LocalApplicationStore> {
        const std::shared_ptr<ChatDatabase> database = ref.watch(chatDatabaseProvider);
        if (!database)
            return nullptr;
        // The store keeps its database open for as long as someone holds it.
        return std::shared_ptr<LocalApplicationStore>(new LocalApplicationStore(database.get()),
                                                      [database](LocalApplicationStore *store) { delete store; });
    }};

namespace {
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
        co_return co_await ref.future(unfollowedPublicProvider(publicId));
    },
    Lifetime::AutoDispose};

} // namespace velmora
