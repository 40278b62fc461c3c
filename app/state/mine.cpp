/*
 * Provides the signed-in user's repository, favourite files, address book and profile signatures.
 * The address book is read from the chat store alone: fetchDirectory loads the list there. remove
 * and save both go through change, which posts to the service, writes the answer to the store and
 * then refreshes the list from it. The providers watch what they depend on, so a new account or
 * client builds them again.
 */
#include "state/mine.h"

#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "data/local/address_store.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "state/directory.h"
#include "state/session.h"

#include <QLoggingCategory>
#include <utility>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcAddresses, "velmora.state.addresses")
}

const Provider<std::shared_ptr<MineRepository>> mineRepositoryProvider{
    "mineRepositoryProvider",
    [](Ref &ref) { return std::make_shared<MineRepository>(ref.watch(apiClientProvider)); }};

const Provider<std::shared_ptr<FavoriteFiles>> favoriteFilesProvider{
    "favoriteFilesProvider", [](Ref &ref) -> std::shared_ptr<FavoriteFiles> {
        const auto folder = ref.watch(accountFolderProvider);
        if (!folder)
            return nullptr;
        return std::make_shared<FavoriteFiles>(*folder, ref.watch(mineRepositoryProvider));
    }};

QCoro::Task<std::vector<Address>> AddressesController::build(Ref ref)
{
    // Every write under "cache." may carry a new list.
    bindDirectoryRefresh(*this, ref);
    // Watched for the dependency alone: a change of user builds the list again.
    ref.watch(userIdProvider);
    auto loading = fetchDirectory();
    co_return co_await std::move(loading);
}

QCoro::Task<std::vector<Address>> AddressesController::fetchDirectory()
{
    // Keeps the controller alive across the awaits below, even if its provider lets go of it
    // meanwhile.
    auto self = shared_from_this();
    const auto db = ref().read(chatDatabaseProvider);
    if (!db)
        co_return std::vector<Address>{};
    // The store works on a raw pointer; the local db keeps the database alive until the load is
    // done.
    const LocalAddressStore store(db.get());
    auto loading = store.load();
    // No list and an empty list differ: the first fails as still syncing, the second is returned
    // as it is.
    auto list = co_await std::move(loading);
    if (!list)
        throw ApiException(QStringLiteral("ADDRESS_SYNC_PENDING"),
                           QStringLiteral("地址簿正在同步，请稍后重试"));
    co_return std::move(*list);
}

QCoro::Task<Json> AddressesController::change(QString action, Json body)
{
    auto self = shared_from_this();
    const Ref ref = this->ref();
    const auto db = ref.read(chatDatabaseProvider);
    const auto repository = ref.read(mineRepositoryProvider);
    // Shared between this coroutine and the request, which is moved into guardSession, so the
    // answer can still be read here afterwards.
    auto answer = std::make_shared<Json>();
    auto request = [repository, action, body, answer]() -> QCoro::Task<> {
        *answer = co_await repository->post(action, body);
    };
    auto guarded = guardSession(ref.container(), std::move(request));
    co_await std::move(guarded);

    // Only the store this change was made against takes its answer.
    const Ref now = this->ref();
    // The account can change while the request runs. The answer is still returned then, as the
    // service has already made the change, but neither the new store nor the state is touched.
    if (!db || !now.mounted() || now.read(chatDatabaseProvider) != db)
        co_return *answer;
    const LocalAddressStore store(db.get());
    // The service has made the change: a list the store refuses waits for the next sync
    // rather than failing it (a retried save would add the address again).
    bool stored = true;
    // Only a FormatException is absorbed here; another failure while storing reaches the caller.
    try {
        auto applying = store.applyResponse(*answer);
        co_await std::move(applying);
    } catch (const FormatException &e) {
        stored = false;
        qCWarning(lcAddresses) << "address book answer not stored:" << e.message();
    }
    if (!stored)
        co_return *answer;
    // The change is made; a list the store cannot give yet is the state's concern, not a
    // failure of the change (which a retry would repeat).
    auto refreshing = ignoreRefreshFailure(refresh());
    co_await std::move(refreshing);
    co_return *answer;
}

QCoro::Task<> AddressesController::remove(std::int64_t id)
{
    auto self = shared_from_this();
    Json body = Json::object();
    body["id"] = id;
    auto changing = change(QStringLiteral("address_delete"), std::move(body));
    co_await std::move(changing);
}

QCoro::Task<Address> AddressesController::save(Address address)
{
    auto self = shared_from_this();
    auto changing = change(QStringLiteral("address_save"), address.toJson());
    const Json answer = co_await std::move(changing);
    // Built from the service's answer, not from the address passed in, so what the service filled
    // in or altered reaches the caller.
    co_return Address::fromJson(answer);
}

const AsyncNotifierProvider<AddressesController> addressesProvider{"addressesProvider"};

const FutureProviderFamily<QString, qint64> signatureProvider{
    "signatureProvider",
    [](Ref ref, qint64 userId) -> QCoro::Task<QString> {
        // Watched outside the try and before the await, so a change of user asks for the signature
        // again.
        ref.watch(userIdProvider);
        const auto repository = ref.watch(mineRepositoryProvider);
        Json query = Json::object();
        query["user_id"] = userId;
        try {
            auto request = repository->get(QStringLiteral("profile"), std::move(query));
            const Json answer = co_await std::move(request);
            co_return jsonText(jsonField(answer, "signature"));
        } catch (...) {
            // A failed request ends as an ordinary value, so a reader cannot tell it from a
            // signature left empty.
            co_return QString();
        }
    },
    Lifetime::AutoDispose};

} // namespace velmora
