/*
 * Reads the account's security state and carries protected operations under a proof. A proof draws
 * its operation id and secret once, verify() sends them with the password and keeps the expiry,
 * and later actions send the same pair. Both verify() and perform() go through run(), which marks
 * the proof invalid when the service rejects it; perform() then adds a question about the outcome
 * when the answer may have been lost.
 */
#include "state/account_security.h"

#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "data/repository.h"
#include "state/session.h"

#include <QDateTime>
#include <utility>

namespace velmora {

namespace {

// The security actions that read the signed-in account follow its user.
QCoro::Task<Json> readSecurity(Ref ref, const char *action)
{
    (void)ref.watch(userIdProvider);
    // Read, not watched: a replaced repository alone does not reload these answers, but a change
    // of the user watched above does.
    auto repository = ref.read(repositoryProvider);
    co_return co_await repository->security(QString::fromLatin1(action));
}

bool callsForRecovery(const ApiException &e)
{
    // A missing status counts as 0, so it never qualifies by itself. A 503 does, while a 409 does
    // so only if its code is one of the session failures.
    return e.code() == QLatin1String("API_NETWORK_FAILED") || isAuthFailureCode(e.code()) ||
           e.status().value_or(0) >= 500;
}

} // namespace

const FutureProvider<Json> securityPolicyProvider{"securityPolicyProvider", [](Ref ref) -> QCoro::Task<Json> {
                                                      auto repository = ref.watch(repositoryProvider);
                                                      co_return co_await repository->security(
                                                          QStringLiteral("policy"));
                                                  }};

const FutureProvider<Json> accountSecurityProvider{
    "accountSecurityProvider", [](Ref ref) { return readSecurity(std::move(ref), "summary"); },
    Lifetime::AutoDispose};

const FutureProvider<Json> accountMobileProvider{
    "accountMobileProvider", [](Ref ref) { return readSecurity(std::move(ref), "mobile_status"); },
    Lifetime::AutoDispose};

const FutureProvider<Json> accountDeletionProvider{
    "accountDeletionProvider", [](Ref ref) { return readSecurity(std::move(ref), "deletion_status"); },
    Lifetime::AutoDispose};

bool securityFlag(const Json &answer, const char *key)
{
    return jsonField(answer, key) == Json(true);
}

// Both random values are fixed for the object's life, so a repeated action and the question about
// its result name the same operation.
SecurityProof::SecurityProof(QString purpose, QString target)
    : m_purpose(std::move(purpose)), m_target(std::move(target)), m_operationId(randomHex(16)),
      m_proof(randomHex(32))
{
}

Json SecurityProof::credentials() const
{
    Json out = Json::object();
    out["operation_id"] = toJson(m_operationId);
    out["proof"] = toJson(m_proof);
    return out;
}

bool SecurityProof::isStale() const
{
    return isStaleAt(QDateTime::currentSecsSinceEpoch());
}

bool SecurityProof::isStaleAt(qint64 nowSeconds) const
{
    if (m_invalidated)
        return true;
    // The expiry second itself still counts as valid: with an expiry of 1000 the proof is good at
    // 1000 and stale at 1001.
    return m_expiresAt && *m_expiresAt < nowSeconds;
}

QCoro::Task<> SecurityProof::verify(const Repository &repository, QString password, QString mfaCode)
{
    Json body = Json::object();
    body["purpose"] = toJson(m_purpose);
    body["target"] = toJson(m_target);
    body["password"] = toJson(password);
    body["mfa_code"] = toJson(mfaCode);
    const Json answer = co_await run(repository, QStringLiteral("verify"), std::move(body));
    const Json &expires = jsonField(answer, "expires_at");
    // Throwing here leaves the earlier expiry as it was, so a malformed answer never passes for a
    // new verification.
    if (!expires.is_number_integer())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"),
                           QStringLiteral("The verification answer has no expiry"));
    m_expiresAt = expires.get<qint64>();
}

QCoro::Task<Json> SecurityProof::run(const Repository &repository, QString action, Json body)
{
    // The credentials go in first and the body is copied over them, so the order decides who wins
    // on an equal key. A body that is not an object is ignored.
    Json sent = credentials();
    if (body.is_object())
        for (auto it = body.begin(); it != body.end(); ++it)
            sent[it.key()] = it.value();
    try {
        co_return co_await repository.security(std::move(action), std::move(sent));
    } catch (const ApiException &e) {
        // Only these three codes spoil the proof; after another error, such as a network failure,
        // it can be sent again. The bare throw passes on the same exception.
        if (e.code() == QLatin1String("SECURITY_PROOF_EXPIRED") ||
            e.code() == QLatin1String("SECURITY_VERSION_CHANGED") ||
            e.code() == QLatin1String("SECURITY_PROOF_REQUIRED"))
            m_invalidated = true;
        throw;
    }
}

QCoro::Task<Json> SecurityProof::perform(const Repository &repository, QString action, Json body)
{
    // C++ allows no co_await inside a catch block, so the failure is kept here and the service is
    // asked after the block has ended.
    std::exception_ptr failure;
    try {
        co_return co_await run(repository, std::move(action), std::move(body));
    } catch (const ApiException &e) {
        if (!callsForRecovery(e))
            throw;
        failure = std::current_exception();
    }
    bool completed = false;
    try {
        // Sent straight to the repository and not through run(), so an error in this question
        // cannot invalidate the proof.
        const Json state = co_await repository.security(QStringLiteral("result"), credentials());
        completed = jsonField(state, "state") == Json("completed");
    } catch (...) {
        // The action's own failure is what the caller hears about.
    }
    // Any state but "completed", and a failed question too, brings back the first failure, so the
    // caller never sees the error of the follow-up.
    if (!completed)
        std::rethrow_exception(failure);
    co_return Json{{"completed", true}, {"response_recovered", true}};
}

bool isRecoveredCompletion(const Json &answer)
{
    return securityFlag(answer, "completed") && securityFlag(answer, "response_recovered");
}

} // namespace velmora
