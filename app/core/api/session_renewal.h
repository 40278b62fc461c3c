#pragma once

#include "core/api/api_sessions.h"
#include "core/api/random.h"
#include "core/json/json.h"
#include "core/async/shared_result.h"
#include "core/async/single_flight.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;
class SecureStore;

// Holds the signed-in session's access token and keeps it alive: registers the token
// for renewal, renews it shortly before it expires (only in the foreground, one attempt
// at a time, backing off after failures), keeps the record in the secure store under
// "session_token", and counts session generations so callers notice a replaced session.
class SessionRenewal final : public QObject, public ApiSessions {
    Q_OBJECT
public:
    // The client's envelope step with method POST: answers the data object or throws
    // ApiException.
    using Send = std::function<QCoro::Task<Json>(QString operation, Json body)>;
    // The service's time in Unix seconds.
    using ServerNow = std::function<qint64()>;

    static constexpr const char *storeKey = "session_token";
    static constexpr const char *platform = "windows";
    static constexpr const char *registerOperation = "session@qel_passport_session_renewal";
    static constexpr const char *renewOperation = "session@qel_passport_session_renew";

    // `timers` schedules the renewal; `now` defaults to the timers' clock.
    SessionRenewal(SecureStore &store, Send send, Clock &timers, ServerNow now = {}, RandomSource random = {},
                   QObject *parent = nullptr);
    ~SessionRenewal() override;

    qint64 generation() const override { return m_generation; }
    bool isForeground() const { return m_foreground; }
    bool isDisposed() const { return m_disposed; }

    // The current access token (after the load and every queued record write), or none.
    QCoro::Task<std::optional<QString>> accessToken() override;
    // Completes when any renewal it started or joined has finished; fails with its error.
    QCoro::Task<> renew(bool force = false, std::optional<QString> rejectedToken = std::nullopt) override;
    // Starts a new session (a token) or ends the current one (none).
    QCoro::Task<> replace(std::optional<QString> accessToken) override;
    void setForeground(bool foreground);
    void dispose() override;
    // The service this client speaks to, as scheme://host:port. A stored session issued by
    // another service is not used (its token is never sent here), and every session started
    // here records this origin. `legacy` is the origin of a record made before records named
    // theirs. Set before the first use; empty origins check nothing.
    void setServiceOrigin(QString origin, QString legacy);

    // Inspection for the client and tests.
    qint64 backoffUntil() const { return m_backoffUntil; }
    qint64 failures() const { return m_failures; }
    std::optional<Json> record() const { return m_record; }
    bool hasScheduledRenewal() const;

Q_SIGNALS:
    // A renewal changed the access token in this generation.
    void renewed(qint64 generation);
    // The service refused the session for good in this generation.
    void expired(qint64 generation);

private:
    QCoro::Task<> ensureLoaded();
    QCoro::Task<> load();
    QCoro::Task<> runAttempt(qint64 generation, bool force);
    QCoro::Task<> attempt(qint64 generation, bool force);
    QCoro::Task<> persist(std::optional<Json> record, qint64 generation);
    QCoro::Task<> writeInTurn(SharedResult<> previous, SharedResult<> mine, std::optional<Json> record,
                              qint64 generation);
    void applyBackoff();
    void scheduleTimer();
    void startUnforcedRenew();
    qint64 now() const;

    SecureStore &m_store;
    Send m_send;
    Clock &m_timers;
    ServerNow m_now;
    RandomSource m_random;

    std::optional<Json> m_record;
    // The one-time load (a failed one is retried by the next use) and the renewal attempt
    // of each generation, one at a time.
    SingleFlight<std::monostate, void> m_load;
    bool m_loaded = false;
    SingleFlight<qint64, void> m_attempts;
    SharedResult<> m_writes;
    std::unique_ptr<ClockTimer> m_timer;
    QString m_origin;
    QString m_legacyOrigin;
    bool m_foreground = true;
    bool m_disposed = false;
    qint64 m_generation = 0;
    qint64 m_backoffUntil = 0;
    qint64 m_failures = 0;
    // Coroutines check it after every wait: the owner may be gone by then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Makes the client's session holder: a SessionRenewal over the client's store, envelope
// step and server clock, scheduling on `timers`.
ApiSessionsFactory sessionRenewalFactory(Clock &timers);
// The renewal inside a holder made by `sessionRenewalFactory`, or null for any other holder.
SessionRenewal *sessionRenewalOf(ApiSessions &sessions);

// The record after a grant: checks the grant and fills in the token, the session id and
// the schedule (renewal due min(max(lifetime / 5, 1 s), 1 day) before expiry).
// Throws ApiException "API_GRANT_INVALID".
Json applySessionGrant(const Json &record, const Json &grant);

// scheme://host:port of a service URL (the port filled in from the scheme), empty for a URL
// without a host.
QString serviceOrigin(const QUrl &url);

} // namespace velmora
