/*
 * Takes a user through binding a city: tapping a city fetches a quote, confirming it sends the
 * change, and a status check settles a change whose outcome is unknown. Each of these steps runs
 * through runBusy with a handler that puts the failure in m_error, and view() derives the visible
 * stage from the boot data, m_checking, m_pendingKey and m_quote. The pending key links the steps:
 * it is stored before the change is posted, picked up again by loadPending() when a user's page
 * starts, and removed once the change is finished or expired. m_generation lets coroutines notice
 * that the user changed while they were suspended.
 */
#include "pages/community/community_city_page_state.h"

#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "core/format/labels.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/community_repository.h"
#include "data/local/chat_database_providers.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "router/router.h"
#include "router/app_routes.h"
#include "state/community.h"
#include "state/errand.h"
#include "state/session.h"
#include "pages/community/location_consent.h"
#include "ui/prompts.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <QPointer>

namespace velmora {

QVariant CityRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const community::CityRow &row = rows()[size_t(index.row())];
    switch (role) {
    case CityIdRole:
        // QML numbers are doubles, and selectCity() converts the id back to an integer.
        return double(row.id);
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case CurrentRole:
        return row.current;
    case SelectableRole:
        // The city already bound is listed but cannot be picked again.
        return row.open && !row.current;
    default:
        return {};
    }
}

QHash<int, QByteArray> CityRowsModel::roleNames() const
{
    return {{CityIdRole, "cityId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {CurrentRole, "current"},
            {SelectableRole, "selectable"}};
}

CommunityCityPageState::CommunityCityPageState(QObject *parent) : PageState(parent), m_clock(&Clock::system())
{
    start();
}

CommunityCityPageState::CommunityCityPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_clock(&Clock::system())
{
    start();
}

CommunityCityPageState::~CommunityCityPageState() = default;

void CommunityCityPageState::setClock(Clock *clock)
{
    // Null goes back to the system clock, so m_clock can be used without a check.
    m_clock = clock ? clock : &Clock::system();
}

void CommunityCityPageState::start()
{
    watch(userIdProvider, [this](const std::optional<qint64> &userId) { followUser(userId); });
    watch(communityBootProvider, [this](const AsyncValue<CommunityBoot> &boot) {
        m_boot = boot;
        rebuildRows();
        emit changed();
    });
    // Rows carry text in the language they were built for, so a language change has to build them
    // again.
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] {
        rebuildRows();
        emit changed();
    });
    // followUser() returns early when the id equals the initial empty one, so without this a
    // signed-out page would leave pendingLoaded() waiting.
    if (!m_userId)
        m_pendingLoaded.resolve();
}

void CommunityCityPageState::setEmbedded(bool embedded)
{
    if (embedded == m_embedded)
        return;
    m_embedded = embedded;
    emit embeddedChanged();
}

void CommunityCityPageState::followUser(std::optional<qint64> userId)
{
    // A repeated value for the same user must not wipe a quote or a pending change.
    if (userId == m_userId)
        return;
    // Another user: a fresh page with its own store key.
    ++m_generation;
    // The generation was raised first, so work begun for the previous user that compares
    // generations drops its result after its next await.
    m_userId = userId;
    m_quote.reset();
    m_pendingKey.reset();
    m_requestKey.reset();
    m_selectedCityId.reset();
    m_checking = false;
    m_error = nullptr;
    m_suggestions.reset();
    m_storeKey = userId ? QStringLiteral("community.city-change.") + accountFolderName(*userId) : QString();
    // A new result for this user. Callers already waiting in pendingLoaded() hold their own copy
    // of the earlier one, which that user's load still resolves.
    m_pendingLoaded = {};
    rebuildRows();
    emit changed();
    // The store key and the new result have to be in place before this call, because loadPending()
    // copies both before it first suspends.
    if (userId)
        (void)loadPending(m_generation);
    else
        m_pendingLoaded.resolve();
}

QCoro::Task<> CommunityCityPageState::pendingLoaded()
{
    // The copy keeps this wait tied to the present user's load even if followUser() replaces the
    // member meanwhile.
    SharedResult<std::monostate> loaded = m_pendingLoaded;
    co_await loaded;
}

// Looks for a key left by an interrupted change and, if there is one, shows Recovery and asks for
// its status at once. The result is resolved when that check has ended, and also after a failed
// read, so waiters are not left hanging.
QCoro::Task<> CommunityCityPageState::loadPending(qint64 generation)
{
    QPointer<CommunityCityPageState> self(this);
    // Taken before the first await: at the end it must resolve this load's result, not one made
    // for a later user, and it stays usable if the page is destroyed.
    SharedResult<std::monostate> loaded = m_pendingLoaded;
    const std::shared_ptr<SecureStore> store = read(secureStoreProvider);
    const QString storeKey = m_storeKey;
    try {
        const std::optional<QString> key = co_await store->read(storeKey);
        if (self && generation == m_generation && key && !key->isEmpty()) {
            m_pendingKey = key;
            m_checking = true;
            emit changed();
            co_await status();
        }
    } catch (...) {
        // A failure that belongs to a previous user is dropped instead of appearing on the new
        // user's page.
        if (self && generation == m_generation) {
            m_error = std::current_exception();
            emit changed();
        }
    }
    loaded.resolve();
}

CommunityCityPageState::View CommunityCityPageState::view() const
{
    if (!m_userId)
        return Loading;
    // Boot data that is present wins over an error, so a failed refresh with the old value still
    // held keeps the page usable.
    if (!m_boot.hasValue())
        return m_boot.hasError() ? Failed : Loading;
    // A pending key alone means an unsettled change, hence Recovery. With a quote also held the
    // key may still be confirmed, so Quote shows unless m_checking is set. This is why the quote
    // stays up while sendChange() stores the key and gives way to Recovery just before the post.
    if (m_checking || (m_pendingKey && !m_quote))
        return Recovery;
    return m_quote ? Quote : List;
}

Failure CommunityCityPageState::bootFailure() const
{
    return m_boot.hasValue() ? Failure() : Failure(m_boot.error());
}

QString CommunityCityPageState::bootFailureText() const
{
    if (m_boot.hasValue() || !m_boot.hasError())
        return QString();
    return moduleErrorText(AppLocale::instance().localizations(), m_boot.error());
}

QString CommunityCityPageState::errorText() const
{
    if (!m_error)
        return QString();
    return moduleErrorText(AppLocale::instance().localizations(), m_error);
}

QString CommunityCityPageState::heading() const
{
    const CommunityBoot *boot = m_boot.valueOrNull();
    // City id 0 stands for no city bound yet, here and in hint().
    if (boot && boot->cityId() != 0)
        return localizedPick("选择新的城市", "Choose your next city");
    return localizedPick("从你的城市开始", "Start with your city");
}

QString CommunityCityPageState::hint() const
{
    const CommunityBoot *boot = m_boot.valueOrNull();
    if (boot && boot->cityId() != 0)
        return localizedPick("当前：", "Current: ") + boot->cityTitle() +
               localizedPick("。换绑需消耗雀雀豆。", ". Changing cities costs beans.");
    return localizedPick("首绑免费，仅看本城信息；之后换城需消耗雀雀豆。",
                         "Your first city is free. Later changes cost beans.");
}

void CommunityCityPageState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuildRows();
    emit changed();
}

bool CommunityCityPageState::catalogueEmpty() const
{
    const CommunityBoot *boot = m_boot.valueOrNull();
    return !boot || boot->cities.empty();
}

QString CommunityCityPageState::listNote() const
{
    // The order follows rebuildRows(): a search hides suggestions, and suggestions hide the note
    // about the catalogue. An empty suggestion list still counts as an answer and gets its own
    // note, whereas no suggestions at all falls through.
    if (searching())
        return m_rows.rowCount() == 0 ? localizedPick("没有匹配的城市，请调整搜索。", "No matching cities. Try another search.")
                                      : QString();
    if (m_suggestions)
        return m_suggestions->empty()
                   ? localizedPick("暂未找到附近城市，可搜索或手动选择。", "No nearby suggestions. Search or choose manually.")
                   : QString();
    if (catalogueEmpty())
        return localizedPick("城市目录暂不可用，请稍后刷新。", "The city directory is unavailable. Please refresh later.");
    return QString();
}

void CommunityCityPageState::rebuildRows()
{
    const bool chinese = appShowsChinese();
    const CommunityBoot *boot = m_boot.valueOrNull();
    const std::int64_t bound = boot ? boot->cityId() : 0;
    // Stays empty when there is neither a search nor suggestions, which clears the list: the full
    // catalogue is not put into these rows.
    std::vector<community::CityRow> rows;
    if (boot && searching()) {
        std::vector<Json> matches;
        for (const Json &city : boot->cities)
            if (community::cityMatches(city, m_query))
                matches.push_back(city);
        rows = community::cityRows(chinese, matches, false, bound);
    } else if (m_suggestions) {
        rows = community::cityRows(chinese, *m_suggestions, true, bound);
    }
    m_rows.setRows(std::move(rows));
}

QString CommunityCityPageState::quoteTitle() const
{
    return m_quote ? jsonText(jsonField(*m_quote, "to_city_title")) : QString();
}

QString CommunityCityPageState::priceText() const
{
    if (!m_quote)
        return QString();
    // fee_minor only decides between paid and free; the amount shown comes from the fee field. A
    // nonzero fee_minor with fee "5" reads "Cost: 5 beans".
    if (jsonInt(jsonField(*m_quote, "fee_minor")) != 0)
        return localizedPick("本次消耗 ", "Cost: ") + jsonText(jsonField(*m_quote, "fee")) +
               localizedPick(" 雀雀豆", " beans");
    return localizedPick("首次绑定免费", "Your first city is free");
}

bool CommunityCityPageState::showHeading(bool keyboardUp, double height, double scaledSixteen) const
{
    return community::cityListLayout(keyboardUp, height, scaledSixteen).heading;
}

bool CommunityCityPageState::showActions(bool keyboardUp) const
{
    // Height and text size are fixed values here, so only the keyboard state differs between
    // calls.
    return community::cityListLayout(keyboardUp, 1000, 16).actions;
}

BusyErrorHandler CommunityCityPageState::errorHandler()
{
    // The handler captures the page itself and replaces any earlier error; each new action clears
    // m_error before it starts.
    return [this](std::exception_ptr error) {
        m_error = std::move(error);
        emit changed();
    };
}

// ---- quote -------------------------------------------------------------------------------

void CommunityCityPageState::selectCity(double cityId)
{
    (void)quoteCity(std::int64_t(cityId));
}

QCoro::Task<bool> CommunityCityPageState::quoteCity(std::int64_t cityId)
{
    m_error = nullptr;
    // The request key belongs to one city. Tapping city 3 again after a failure sends the same
    // key, so the retry is recognisable as the same request; tapping city 7 next makes a new one.
    if (m_selectedCityId != cityId)
        m_requestKey.reset();
    m_selectedCityId = cityId;
    if (!m_requestKey || m_requestKey->isEmpty())
        m_requestKey = newRequestKey();
    emit changed();
    // The key is captured by value, since followUser() can reset m_requestKey while the request is
    // under way.
    BusyAction action = [this, cityId, key = *m_requestKey] { return sendQuote(cityId, key); };
    BusyErrorHandler onError = errorHandler();
    auto running = runBusy(std::move(action), QVariant(), std::move(onError));
    co_return co_await std::move(running);
}

QCoro::Task<> CommunityCityPageState::sendQuote(std::int64_t cityId, QString requestKey)
{
    QPointer<CommunityCityPageState> self(this);
    const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
    Json body{{"city_id", cityId}, {"request_key", requestKey.toStdString()}};
    const Json answer = co_await repository->post(QStringLiteral("quote"), std::move(body));
    if (!self)
        co_return;
    m_quote = answer;
    emit changed();
}

void CommunityCityPageState::chooseAgain()
{
    // A running action may depend on the quote and its key, so they are not cleared under it.
    if (busy())
        return;
    m_quote.reset();
    m_requestKey.reset();
    m_selectedCityId.reset();
    emit changed();
}

// ---- change ------------------------------------------------------------------------------

void CommunityCityPageState::confirmChange()
{
    (void)confirm();
}

QCoro::Task<bool> CommunityCityPageState::confirm()
{
    if (!m_quote)
        co_return false;
    m_error = nullptr;
    emit changed();
    // The action gets its own copy of the quote, so what is sent is what the user confirmed even
    // if m_quote changes meanwhile.
    BusyAction action = [this, quote = *m_quote] { return sendChange(quote); };
    BusyErrorHandler onError = errorHandler();
    auto running = runBusy(std::move(action), QVariant(), std::move(onError));
    co_return co_await std::move(running);
}

// Runs in a fixed order: payment proof if there is a fee, key into the store, then the post.
// Leaving before the key is stored means nothing was sent; after that, the key remains until
// finishChange() or an expired status removes it.
QCoro::Task<> CommunityCityPageState::sendChange(Json quote)
{
    QPointer<CommunityCityPageState> self(this);
    ProviderContainer &c = container();
    ViewContext context = ViewContext::of(*this);
    const qint64 generation = m_generation;
    // A fee_minor of 1 or more needs a proof. At 0 the proof stays an empty object and the body
    // carries only the request key.
    const bool paid = jsonInt(jsonField(quote, "fee_minor")) >= 1;
    Json proof = Json::object();
    if (paid) {
        const CommunityBoot *boot = m_boot.valueOrNull();
        if (!boot || !boot->hasPayPassword) {
            // Nothing is sent: the user confirms again once a pay password is set.
            co_await openPayPasswordPage(context, c, PayPasswordMode::Set);
            // Loads the boot data again so that hasPayPassword is up to date at the next
            // confirmation. The quote is kept for it.
            if (self)
                invalidate(communityBootProvider);
            co_return;
        }
        const QString amount = jsonText(jsonField(quote, "fee")) + QStringLiteral(" 豆");
        const QString title = localizedPick("换绑至 ", "Change city to ") + jsonText(jsonField(quote, "to_city_title"));
        PayProofOptions options;
        options.fullPage = true;
        const std::optional<PayProof> given = co_await requestPayProof(context, c, amount, title, options);
        // Without a proof, or with another user signed in by now, the change stops before any key
        // is recorded.
        if (!given || !self || generation != m_generation)
            co_return;
        proof = given->toJson();
    }
    // The key comes from the confirmed quote, not from m_requestKey, so the change and later
    // status checks name the same request.
    const QString key = jsonText(jsonField(quote, "request_key"));
    m_pendingKey = key;
    emit changed();
    const std::shared_ptr<SecureStore> store = read(secureStoreProvider);
    // Stored before "change" leaves, so an interrupted change is checked before paying again.
    co_await store->write(m_storeKey, key);
    // If the user changed during the write, nothing is posted; the key stays under the earlier
    // user's own store key.
    if (!self || generation != m_generation)
        co_return;
    // From here the outcome is uncertain, so the page shows Recovery. A failed post or an answer
    // that is not completed leaves it there with the key kept, and checkStatus() can settle it.
    m_checking = true;
    emit changed();
    Json body{{"request_key", key.toStdString()}};
    for (auto it = proof.begin(); it != proof.end(); ++it)
        body[it.key()] = *it;
    const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
    const Json answer = co_await repository->post(QStringLiteral("change"), std::move(body));
    if (!self || generation != m_generation)
        co_return;
    if (jsonTrue(jsonField(answer, "completed")))
        co_await finishChange();
}

// Called when either the change answer or a later status check reports success.
QCoro::Task<> CommunityCityPageState::finishChange()
{
    QPointer<CommunityCityPageState> self(this);
    const qint64 generation = m_generation;
    const std::shared_ptr<SecureStore> store = read(secureStoreProvider);
    // The stored key goes first. If removing it throws, m_pendingKey and m_checking are untouched
    // and the status can be checked again.
    co_await store->remove(m_storeKey);
    if (!self || generation != m_generation)
        co_return;
    m_pendingKey.reset();
    m_checking = false;
    emit changed();
    // The binding and possibly the balance have changed, so both cached values are fetched anew.
    invalidate(communityBootProvider);
    invalidate(walletProvider);
    ViewContext context = ViewContext::of(*this);
    if (context.prompts())
        context.prompts()->toast(localizedPick("城市绑定已更新", "Your city has been updated"));
    // Only the full page asks to be closed; an embedded one stays in its host.
    if (!m_embedded)
        emit closeRequested();
}

// ---- status ------------------------------------------------------------------------------

void CommunityCityPageState::checkStatus()
{
    (void)status();
}

QCoro::Task<bool> CommunityCityPageState::status()
{
    if (!m_pendingKey)
        co_return false;
    m_error = nullptr;
    emit changed();
    BusyAction action = [this] { return sendStatus(); };
    BusyErrorHandler onError = errorHandler();
    auto running = runBusy(std::move(action), QVariant(), std::move(onError));
    co_return co_await std::move(running);
}

QCoro::Task<> CommunityCityPageState::sendStatus()
{
    QPointer<CommunityCityPageState> self(this);
    const qint64 generation = m_generation;
    const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
    // m_pendingKey must hold a value here; status() turns away calls without one.
    Json query{{"request_key", m_pendingKey->toStdString()}};
    const Json answer = co_await repository->get(QStringLiteral("change_status"), std::move(query));
    if (!self || generation != m_generation)
        co_return;
    // The page's clock is used so that expiry can be tested against a chosen time.
    switch (community::changeStatus(answer, m_clock->nowSeconds())) {
    case community::ChangeStatus::Finished:
        co_await finishChange();
        co_return;
    case community::ChangeStatus::Confirmable:
        // The change has not been made but still can be, so the answer takes the place of the
        // quote and view() gives Quote. Confirming again sends the request key found in this
        // answer, and m_requestKey is set to the pending key so that quoting the same city again
        // reuses it too.
        m_quote = answer;
        m_requestKey = m_pendingKey;
        m_selectedCityId = jsonInt(jsonField(answer, "to_city_id"));
        m_checking = false;
        emit changed();
        co_return;
    case community::ChangeStatus::Expired: {
        const std::shared_ptr<SecureStore> store = read(secureStoreProvider);
        // The key can no longer complete a change, so it is removed from the store and then from
        // memory. With quote and key gone, view() returns to List and the next tap makes a new
        // request key.
        co_await store->remove(m_storeKey);
        if (!self || generation != m_generation)
            co_return;
        m_pendingKey.reset();
        m_quote.reset();
        m_requestKey.reset();
        m_selectedCityId.reset();
        m_checking = false;
        emit changed();
        co_return;
    }
    case community::ChangeStatus::Unknown:
        // Without a time limit the change may still go through: the key stays.
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("City change status without expiry"));
    }
}

// ---- suggestions -------------------------------------------------------------------------

void CommunityCityPageState::locate()
{
    (void)suggest();
}

QCoro::Task<bool> CommunityCityPageState::suggest()
{
    m_error = nullptr;
    emit changed();
    BusyAction action = [this] { return sendLocate(); };
    BusyErrorHandler onError = errorHandler();
    auto running = runBusy(std::move(action), QVariant(), std::move(onError));
    co_return co_await std::move(running);
}

QCoro::Task<> CommunityCityPageState::sendLocate()
{
    QPointer<CommunityCityPageState> self(this);
    ViewContext context = ViewContext::of(*this);
    const std::optional<CommunityPosition> position = co_await locateOnce(context, container());
    // No position means no request, and suggestions from an earlier attempt stay as they were.
    if (!position || !self)
        co_return;
    const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
    Json body{{"location", position->toJson()}};
    const Json answer = co_await repository->post(QStringLiteral("recommend_city"), std::move(body));
    if (!self)
        co_return;
    // An empty answer is still stored as a value, which lets listNote() say that nothing was found
    // nearby. During a search the rows keep showing matches, and the suggestions appear once the
    // query is cleared.
    m_suggestions = jsonMaps(jsonField(answer, "cities"));
    rebuildRows();
    emit changed();
}

void CommunityCityPageState::back()
{
    const auto router = read(routerProvider);
    // When there is nothing to pop, for example if this page was the first one opened, the
    // community page is opened instead.
    if (router && !router->pop())
        router->go(QStringLiteral("/community"));
}

void CommunityCityPageState::retryBoot()
{
    // The new value or error arrives through the watch set up in start(), which rebuilds the rows.
    invalidate(communityBootProvider);
}

} // namespace velmora
