/*
 * Keeps renewal sessions in memory so that a signed-in client can swap a refresh secret for a new
 * access token. Registration stores the installation and its first secret under a new session id;
 * renew checks both, rotates the secret and issues a grant. Both handlers share one SessionState
 * through a shared_ptr, which lives as long as they do. The last grant is kept beside the request
 * that earned it, so a client that lost the answer can ask again.
 */
#include "fake_service.h"

#include <QDateTime>
#include <QRegularExpression>

namespace velmora::fake {

namespace {

// Renewal sessions with real state: each holds its installation and the refresh secret
// the service expects; a renewal rotates the secret to the client's next secret and
// issues a new access token. A repeated request id with the same next secret gets the
// same answer again (the client lost the first one).
struct RenewalSession {
    qint64 id = 0;
    QString userId;
    QString installation;
    QString refreshToken;
    QString lastRequestId;
    QString lastNextSecret;
    Json lastGrant;
};

// Both lifetimes are in seconds: an access token is announced for one hour, a renewal for 30 days.
// Session ids count up from nextId.
struct SessionState {
    qint64 nextId = 100;
    qint64 tokenLifetime = 3600;
    qint64 renewalLifetime = 30LL * 24 * 3600;
    std::map<qint64, RenewalSession> sessions;
};

// Accepts exactly 64 lower-case hex digits; capitals and values that are not strings are refused.
bool isHex64(const Json &value)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return value.is_string() && pattern.match(QString::fromStdString(value.get<std::string>())).hasMatch();
}

// Empty for a value that is missing or not a string, so callers can test both cases with
// isEmpty().
QString text(const Json &body, const char *key)
{
    const Json &value = jsonField(body, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The previous token stays valid: a client that lost the answer repeats the request with it.
Json issueGrant(FakeService &service, SessionState &state, RenewalSession &session)
{
    // Signs the user in anew for every grant. The expiry times below are counted from this moment,
    // so a renewal also moves the end of the renewal period forward.
    const QString token = service.accounts().signIn(session.userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return Json{
        {"token_type", "Bearer"},
        {"access_token", token.toStdString()},
        {"session", {{"expire_timestamp", now + state.tokenLifetime}, {"expires_in", state.tokenLifetime}}},
        {"renewal", {{"session_id", session.id}, {"expires_at", now + state.renewalLifetime}}}};
}

} // namespace

void registerSessionHandlers(FakeService &service)
{
    auto state = std::make_shared<SessionState>();
    FakeService *svc = &service;

    service.on(
        QStringLiteral("session@qel_passport_session_renewal"),
        [svc, state](const FakeRequest &r) {
            if (!isHex64(jsonField(r.body, "installation")) || !isHex64(jsonField(r.body, "refresh_token")) ||
                text(r.body, "platform").isEmpty())
                throw FakeError(QStringLiteral("PARAM_INVALID"),
                                QStringLiteral("Invalid renewal registration"));
            // lastRequestId stays empty until the first renewal. As a request id must be 64 hex
            // digits, a new session cannot be mistaken for a repeat.
            RenewalSession session;
            session.id = state->nextId++;
            session.userId = r.userId;
            session.installation = text(r.body, "installation");
            session.refreshToken = text(r.body, "refresh_token");
            auto &stored = state->sessions[session.id] = session;
            return issueGrant(*svc, *state, stored);
        },
        true);

    service.on(
        QStringLiteral("session@qel_passport_session_renew"),
        [svc, state](const FakeRequest &r) {
            const Json &id = jsonField(r.body, "session_id");
            // The type is tested first because get<qint64>() is meant for numbers; any other id
            // counts as an unknown session and gets the same refusal.
            auto it = id.is_number_integer() ? state->sessions.find(id.get<qint64>()) : state->sessions.end();
            if (it == state->sessions.end() || it->second.userId != r.userId ||
                it->second.installation != text(r.body, "installation") ||
                !isHex64(jsonField(r.body, "next_secret")) || !isHex64(jsonField(r.body, "request_id")))
                throw FakeError(QStringLiteral("AUTH_RENEWAL_INVALID"), QStringLiteral("Renewal refused"));
            RenewalSession &session = it->second;
            const QString requestId = text(r.body, "request_id");
            const QString nextSecret = text(r.body, "next_secret");
            // This must come before the secret is compared. After a renewal from secret A to B the
            // session expects B, yet the repeated request still carries A and would be refused.
            if (requestId == session.lastRequestId && nextSecret == session.lastNextSecret)
                return session.lastGrant;
            if (text(r.body, "refresh_token") != session.refreshToken)
                throw FakeError(QStringLiteral("AUTH_RENEWAL_INVALID"), QStringLiteral("Renewal refused"));
            // The client's next secret takes over here, so a new request id that still carries the
            // old one is refused from now on.
            session.refreshToken = nextSecret;
            session.lastRequestId = requestId;
            session.lastNextSecret = nextSecret;
            session.lastGrant = issueGrant(*svc, *state, session);
            return session.lastGrant;
        },
        true);
}

} // namespace velmora::fake
