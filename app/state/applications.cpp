#include "state/applications.h"

#include "data/application_command.h"
#include "state/session.h"

namespace velmora {

const Provider<std::shared_ptr<ApplicationsRepository>> applicationsRepositoryProvider{
    "applicationsRepositoryProvider",
    [](Ref &ref) { return std::make_shared<ApplicationsRepository>(ref.watch(apiClientProvider)); }};

const FutureProviderFamily<Json, QString> applicationPublicProvider{
    "applicationPublicProvider",
    [](Ref ref, QString publicId) -> QCoro::Task<Json> {
        ref.watch(userIdProvider);
        const auto repository = ref.watch(applicationsRepositoryProvider);
        Json query = Json::object();
        query["public_id"] = publicId.toStdString();
        co_return co_await repository->get(QStringLiteral("detail"), std::move(query));
    },
    Lifetime::AutoDispose};

} // namespace velmora
