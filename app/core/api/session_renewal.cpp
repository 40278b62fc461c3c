/*
 * Keeps one stored session record usable: it loads the record, hands out its access token and
 * trades the refresh token for a new grant before the access token runs out. renew() leads through
 * runAttempt() to attempt(), which registers an installation first if the record has no session
 * id. Record writes pass through a chain of shared results, and a new record takes effect in
 * memory after the store has accepted it. replace() and dispose() raise the generation, and an
 * attempt compares it after each wait, so a late answer for an old session is dropped.
 */
#include "core/api/session_renewal.h"

#include "core/api/api_exception.h"
#include "core/logging.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"

#include <QTimer>
#include <algorithm>

namespace velmora {

namespace {

const QString deferredCode = QStringLiteral("API_RENEWAL_DEFERRED");
const QString deferredMessage = QStringLiteral("Waiting for foreground session renewal");

// A null id counts as none, so such a record is registered again.
bool hasSessionId(const Json &record)
{
    return record.contains("session_id") && !record["session_id"].is_null();
}

std::optional<qint64> integerField(const Json &record, const char *key)
{
    const Json &value = jsonField(record, key);
    if (!value.is_number_integer())
        return std::nullopt;
    return value.get<qint64>();
}

ApiException invalidGrant(const char *message)
{
    return ApiException(QStringLiteral("API_GRANT_INVALID"), QString::fromLatin1(message));
}

// Runs a task whose outcome nobody waits for.
QCoro::Task<> ignoreOutcome(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The client owns its holder through the ApiSessions interface.
class OwnedSessionRenewal final : public ApiSessions {
public:
    // `clock` gives the time that expiry is judged by, while `timers` drives the wake-ups.
    OwnedSessionRenewal(SecureStore &store, ApiSendFunction send, ApiClockFunction clock, Clock &timers)
        : m_store(store), m_renewal(m_store, std::move(send), timers, std::move(clock))
    {
    }
    qint64 generation() const override { return m_renewal.generation(); }
    QCoro::Task<std::optional<QString>> accessToken() override { return m_renewal.accessToken(); }
    QCoro::Task<> renew(bool force, std::optional<QString> rejectedToken) override
    {
        return m_renewal.renew(force, std::move(rejectedToken));
    }
    QCoro::Task<> replace(std::optional<QString> token) override
    {
        return m_renewal.replace(std::move(token));
    }
    void dispose() override { m_renewal.dispose(); }
    SessionRenewal &renewal() { return m_renewal; }

private:
    SecureStore &m_store;
    SessionRenewal m_renewal;
};

} // namespace

ApiSessionsFactory sessionRenewalFactory(Clock &timers)
{
    // Only the address is kept, so the Clock must still exist whenever the factory is called.
    Clock *clock = &timers;
    return [clock](SecureStore &store, ApiSendFunction send,
                   ApiClockFunction now) -> std::unique_ptr<ApiSessions> {
        return std::make_unique<OwnedSessionRenewal>(store, std::move(send), std::move(now), *clock);
    };
}

// Gives nullptr for any other holder, such as MemorySessions. The pointer is valid only as long as
// `sessions` is.
SessionRenewal *sessionRenewalOf(ApiSessions &sessions)
{
    auto *owned = dynamic_cast<OwnedSessionRenewal *>(&sessions);
    return owned ? &owned->renewal() : nullptr;
}

// Checks the whole grant before building anything, so a bad one throws and leaves the caller's
// record as it was. The result starts as a copy, which carries over fields the grant does not set,
// such as "installation" and "origin".
Json applySessionGrant(const Json &record, const Json &grant)
{
    const Json &session = jsonField(grant, "session");
    const Json &renewal = jsonField(grant, "renewal");
    const Json &token = jsonField(grant, "access_token");
    if (jsonField(grant, "token_type") != "Bearer" || !token.is_string() ||
        token.get_ref<const std::string &>().empty() || !session.is_object() || !renewal.is_object() ||
        !jsonField(session, "expire_timestamp").is_number_integer() ||
        !jsonField(session, "expires_in").is_number_integer() ||
        !jsonField(renewal, "session_id").is_number_integer() ||
        !jsonField(renewal, "expires_at").is_number_integer())
        throw invalidGrant("Invalid Ruzivovu renewal grant");
    // A record that already has a session id takes grants for that id only; at registration there
    // is none to compare.
    if (hasSessionId(record) && record["session_id"] != renewal["session_id"])
        throw invalidGrant("Ruzivovu session changed");

    const qint64 expireAt = session["expire_timestamp"].get<qint64>();
    const qint64 lifetime = session["expires_in"].get<qint64>();
    // Renewal falls due a fifth of the lifetime before expiry, but at least 1 second and at most a
    // day. A lifetime of 3600 gives 720 seconds; 2592000 would give 518400 and is cut to 86400.
    const qint64 lead = std::min<qint64>(std::max<qint64>(lifetime / 5, 1), 86400);
    Json next = record.is_object() ? record : Json::object();
    next["access_token"] = token;
    next["session_id"] = renewal["session_id"];
    next["expires_at"] = expireAt;
    next["renew_at"] = expireAt - lead;
    next["renewal_expires_at"] = renewal["expires_at"];
    next["platform_reported"] = SessionRenewal::platform;
    return next;
}

SessionRenewal::SessionRenewal(SecureStore &store, Send send, Clock &timers, ServerNow now,
                               RandomSource random, QObject *parent)
    : QObject(parent), m_store(store), m_send(std::move(send)), m_timers(timers), m_now(std::move(now)),
      m_random(std::move(random))
{
    // The chain begins with a finished write; without it the first persist() or accessToken()
    // would wait forever.
    m_writes.resolve();
}

SessionRenewal::~SessionRenewal()
{
    // Coroutines may resume after this object is gone. They hold weak copies of m_alive and test
    // them before touching a member, so it is released here.
    dispose();
    m_alive.reset();
}

qint64 SessionRenewal::now() const
{
    return m_now ? m_now() : m_timers.nowSeconds();
}

bool SessionRenewal::hasScheduledRenewal() const
{
    return m_timer && m_timer->isActive();
}

QCoro::Task<> SessionRenewal::ensureLoaded()
{
    if (m_loaded)
        co_return;
    auto start = [this] { return load(); };
    co_await m_load.run({}, std::move(start));
}

QCoro::Task<> SessionRenewal::load()
{
    std::weak_ptr<bool> alive = m_alive;
    const auto text = co_await m_store.read(QString::fromLatin1(storeKey));
    if (alive.expired())
        co_return;
    if (text && text->startsWith(QLatin1Char('{'))) {
        Json parsed = parseJson(*text);
        if (parsed.is_object() && jsonField(parsed, "access_token").is_string()) {
            m_record = std::move(parsed);
        } else {
            // Left in place it would fail every start and every sign-in: drop it.
            qCWarning(lcCore) << "Stored session record is malformed; treating the session as signed out";
            co_await m_store.remove(QString::fromLatin1(storeKey));
            if (alive.expired())
                co_return;
        }
    } else if (text) {
        // Text that does not begin with a brace is taken as a bare access token. Wrapped without a
        // session id, it goes through registration at the next renewal.
        m_record = Json{{"access_token", text->toStdString()}};
    }
    // A session of another service stays where it is, unused: its token must not go here.
    if (m_record && !m_origin.isEmpty()) {
        const Json &issued = jsonField(*m_record, "origin");
        // A record that names no origin counts as issued by the legacy one.
        const QString by = issued.is_string() ? QString::fromStdString(issued.get<std::string>()) : m_legacyOrigin;
        if (by != m_origin) {
            qCInfo(lcCore) << "Stored session belongs to another service; signing in afresh";
            m_record.reset();
        }
    }
    // A store failure (a time-out) has thrown by now and is not remembered.
    m_loaded = true;
}

QCoro::Task<std::optional<QString>> SessionRenewal::accessToken()
{
    std::weak_ptr<bool> alive = m_alive;
    co_await ensureLoaded();
    if (alive.expired())
        co_return std::nullopt;
    // Waits for the write that is last in the chain now, so a replacement already queued is seen.
    // A failed write is ignored, and the record in memory answers.
    auto writes = m_writes;
    try {
        co_await writes;
    } catch (...) {
    }
    if (alive.expired() || !m_record)
        co_return std::nullopt;
    const Json &token = jsonField(*m_record, "access_token");
    if (!token.is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(token.get<std::string>());
}

QCoro::Task<> SessionRenewal::renew(bool force, std::optional<QString> rejectedToken)
{
    std::weak_ptr<bool> alive = m_alive;
    if (m_disposed)
        co_return;
    co_await ensureLoaded();
    if (alive.expired() || m_disposed || !m_record)
        co_return;
    // When two calls are refused with the same token, the first renews it and the second finds a
    // different token here and has nothing to do.
    if (rejectedToken && jsonField(*m_record, "access_token") != rejectedToken->toStdString())
        co_return; // someone renewed already

    if (!m_foreground) {
        if (force)
            throw ApiException(deferredCode, deferredMessage);
        // In the background an unforced call passes quietly while the token lasts. With
        // "expires_at" 1000 it returns at 999 and throws at 1000; a record without that field
        // passes.
        const auto expiresAt = integerField(*m_record, "expires_at");
        if (expiresAt && *expiresAt <= now())
            throw ApiException(deferredCode, deferredMessage);
        co_return;
    }
    // Backoff holds up unforced calls only; a forced one goes through.
    if (!force && m_backoffUntil > now())
        co_return;
    const qint64 generation = m_generation;
    // Named: GCC 12 destroys a capturing lambda written inside co_await more than once.
    auto start = [this, generation, force] { return runAttempt(generation, force); };
    co_await m_attempts.run(generation, std::move(start));
}

QCoro::Task<> SessionRenewal::runAttempt(qint64 generation, bool force)
{
    std::weak_ptr<bool> alive = m_alive;
    // The error is set aside so that the timer is set after a failure too, when it has to wait out
    // the new backoff.
    std::exception_ptr error;
    try {
        co_await attempt(generation, force);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive.expired())
        scheduleTimer();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> SessionRenewal::attempt(qint64 generation, bool force)
{
    std::weak_ptr<bool> alive = m_alive;
    // Tested after each wait below. `alive` comes first, because m_generation may not be read once
    // the object is gone.
    const auto stale = [&] { return alive.expired() || m_generation != generation; };
    try {
        Json record = m_record ? *m_record : Json::object();

        if (!hasSessionId(record)) {
            if (!jsonField(record, "installation").is_string())
                record["installation"] = randomHex(32, m_random).toStdString();
            if (!jsonField(record, "refresh_token").is_string())
                record["refresh_token"] = randomHex(32, m_random).toStdString();
            // Saved before registering, so an interrupted registration is repeated with the same
            // installation and refresh token.
            co_await persist(record, generation);
            if (stale())
                co_return;
            Json body{{"installation", record["installation"]},
                      {"refresh_token", record["refresh_token"]},
                      {"platform", platform}};
            const Json grant = co_await m_send(QString::fromLatin1(registerOperation), std::move(body));
            if (stale())
                co_return;
            record = applySessionGrant(record, grant);
            co_await persist(record, generation);
        }
        if (stale())
            co_return;

        // A leftover "pending" block means an earlier renewal was not seen through to the end, so
        // it is completed even when nothing is due. A record that does not name this platform is
        // renewed for the same reason of not being up to date.
        if (!force && !record.contains("pending") && jsonField(record, "platform_reported") == platform) {
            const auto renewAt = integerField(record, "renew_at");
            if (renewAt && *renewAt > now())
                co_return; // nothing due
        }

        // Persisted before sending, so an interrupted renewal repeats the same request.
        Json pending = jsonField(record, "pending");
        if (!pending.is_object())
            pending = Json{{"next_secret", randomHex(32, m_random).toStdString()},
                           {"request_id", randomHex(32, m_random).toStdString()}};
        record["pending"] = pending;
        co_await persist(record, generation);
        if (stale())
            co_return;

        const Json tokenBefore = jsonField(record, "access_token");
        Json body{{"session_id", record["session_id"]},
                  {"installation", jsonField(record, "installation")},
                  {"refresh_token", jsonField(record, "refresh_token")},
                  {"platform", platform}};
        for (const auto &[key, value] : pending.items())
            body[key] = value;
        const Json grant = co_await m_send(QString::fromLatin1(renewOperation), std::move(body));
        if (stale())
            co_return;

        record = applySessionGrant(record, grant);
        // The pending block goes and its secret becomes the refresh token in a single write. The
        // store thus holds either the old token with the block or the new token without it, and a
        // restart can go on from both.
        record.erase("pending");
        record["refresh_token"] = jsonField(pending, "next_secret");
        co_await persist(record, generation);
        if (stale())
            co_return;

        m_backoffUntil = 0;
        m_failures = 0;
        // Listeners hear only of a changed token; a grant that repeats the old one is stored
        // without a signal.
        if (jsonField(record, "access_token") != tokenBefore)
            Q_EMIT renewed(generation);
    } catch (const ApiException &e) {
        if (stale())
            co_return;
        // A code that ends the session is signalled and passed on without backoff. The record is
        // not removed here; replace() without a token does that.
        if (isAuthFailureCode(e.code())) {
            Q_EMIT expired(generation);
            throw;
        }
        applyBackoff();
        throw;
    } catch (...) {
        if (stale())
            co_return;
        applyBackoff();
        throw;
    }
}

void SessionRenewal::applyBackoff()
{
    // Waits run 30, 60, 120 and 240 seconds, then stay at 300, since 30 shifted by 4 is 480.
    // Capping the shift keeps it in range however many failures pile up.
    const qint64 wait = std::min<qint64>(30LL << std::min<qint64>(m_failures, 4), 300);
    m_backoffUntil = now() + wait;
    ++m_failures;
}

QCoro::Task<> SessionRenewal::persist(std::optional<Json> record, qint64 generation)
{
    SharedResult<> mine;
    SharedResult<> previous = m_writes;
    // The new link enters the chain before the write starts, so a later persist() queues behind
    // this one and writes keep their call order.
    m_writes = mine;
    auto running = writeInTurn(previous, mine, std::move(record), generation);
    co_await mine;
}

QCoro::Task<> SessionRenewal::writeInTurn(SharedResult<> previous, SharedResult<> mine,
                                          std::optional<Json> record, qint64 generation)
{
    std::weak_ptr<bool> alive = m_alive;
    try {
        co_await previous;
    } catch (...) {
        // The chain goes on after a failed write.
    }
    try {
        // Checked when the turn comes, not when the write was queued. A write for an old session
        // is skipped yet still resolves as done, which is why attempt() tests stale() after
        // persist().
        if (!alive.expired() && m_generation == generation && !m_disposed) {
            if (record) {
                co_await m_store.write(QString::fromLatin1(storeKey), compactJsonText(*record));
            } else {
                // Ending a session forgets its token in memory even when the store fails to
                // delete it: nothing may go on using it.
                std::exception_ptr failure;
                try {
                    co_await m_store.remove(QString::fromLatin1(storeKey));
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!alive.expired() && m_generation == generation)
                    m_record.reset();
                if (failure)
                    std::rethrow_exception(failure);
            }
            // A failed write jumps past this line and the old record stays in memory. The
            // generation is tested again because replace() may have run during the write.
            if (!alive.expired() && m_generation == generation)
                m_record = std::move(record);
        }
        mine.resolve();
    } catch (...) {
        mine.fail(std::current_exception());
    }
}

void SessionRenewal::scheduleTimer()
{
    m_timer.reset();
    if (!m_foreground || m_disposed || !m_record)
        return;
    const auto renewAt = integerField(*m_record, "renew_at");
    // With neither a due time nor a backoff, as for a record fresh from replace(), there is
    // nothing to wait for.
    if (!renewAt && m_backoffUntil == 0)
        return;
    const qint64 current = now();
    // The later of the two times counts: "renew_at" 1000 and a backoff until 1030 give a wait of
    // 40 seconds at 990. If both have passed, the wait is 1 second.
    const qint64 target = std::max(renewAt.value_or(current), m_backoffUntil);
    const qint64 wait = std::max<qint64>(target - current, 1);
    m_timer = m_timers.singleShot(std::chrono::seconds(wait), [this] {
        // The firing timer is released after its callback has returned.
        std::shared_ptr<ClockTimer> firing(std::move(m_timer));
        QTimer::singleShot(0, this, [firing] {});
        startUnforcedRenew();
    });
}

void SessionRenewal::startUnforcedRenew()
{
    // No caller is there to take an error, so ignoreOutcome() swallows it; a failed attempt has
    // already set its backoff.
    auto running = ignoreOutcome(renew());
}

void SessionRenewal::setForeground(bool foreground)
{
    m_foreground = foreground;
    // Going to the background drops the timer. Coming back asks for a renewal, and an attempt sets
    // the timer again even if it finds nothing due.
    m_timer.reset();
    if (foreground && !m_disposed)
        startUnforcedRenew();
}

QCoro::Task<> SessionRenewal::replace(std::optional<QString> accessToken)
{
    std::weak_ptr<bool> alive = m_alive;
    // Loading has to come first, or a load that ends later would put the stored record over the
    // new one.
    co_await ensureLoaded();
    if (alive.expired())
        co_return;
    ++m_generation; // a renewal of the old session is not joined
    m_backoffUntil = 0;
    m_failures = 0;
    m_timer.reset();
    std::optional<Json> record;
    if (accessToken) {
        // The new record has no session id or installation, so its first renewal registers afresh.
        record = Json{{"access_token", accessToken->toStdString()}};
        if (!m_origin.isEmpty())
            (*record)["origin"] = m_origin.toStdString();
    }
    // The generation is already raised, so this write passes the check in writeInTurn() while
    // queued writes of the old session are skipped. Without a token the stored record is removed.
    co_await persist(std::move(record), m_generation);
}

// Has to be called before the first load, which is where origins are compared. Later it only
// affects the mark that replace() puts on new records.
void SessionRenewal::setServiceOrigin(QString origin, QString legacy)
{
    m_origin = std::move(origin);
    m_legacyOrigin = std::move(legacy);
}

QString serviceOrigin(const QUrl &url)
{
    if (url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    // The default port is written out, so an https address without a port and one with 443 compare
    // equal. Other schemes without a port get -1.
    const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

void SessionRenewal::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Makes running attempts stale, so an answer that arrives later is neither stored nor
    // signalled. The early return above keeps a second call, such as the destructor's, from
    // raising it again.
    ++m_generation;
    m_timer.reset();
    disconnect(this, &SessionRenewal::renewed, nullptr, nullptr);
    disconnect(this, &SessionRenewal::expired, nullptr, nullptr);
}

} // namespace velmora
