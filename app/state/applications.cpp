#include "state/applications.h"

#include "data/applications_repository.h"
#include "state/session.h"

namespace velmora {

const Provider<std::shared_ptr<ApplicationsRepository>> applicationsRepositoryProvider{
    "applicationsRepositoryProvider",
    [](Ref &ref) { return std::make_shared<ApplicationsRepository>(ref.watch(apiClientProvider)); }};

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
