/*
 * Checks how a security proof guards an account change, from the client's side against the fake
 * service. A proof takes an operation id and a secret at construction, gains an expiry from
 * verify, and then goes along with a change sent by run or perform; perform may also ask
 * afterwards how a change ended. The tests steer the service by altering its state, replacing its
 * handlers or cutting its answers, then look at the returned answer, the error code, the proof's
 * staleness and the request log. A change goes through only after verify has succeeded for the
 * same purpose.
 */
#include "core/api/api_exception.h"
#include "data/repository.h"
#include "fake_auth.h"
#include "fake_security.h"
#include "state/account_security.h"
#include "support/signed_in_api.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// A signed-in client of the fake service whose user has a login password.
struct Rig {
    // Declared before the repository, which is built from its client: members are initialised in
    // declaration order.
    test::SignedInApi api{QStringLiteral("7")};
    Repository repository{api.api};
    Rig()
    {
        // Has to carry the same user id as the signed-in client, or verify with "secret123" would
        // find no matching password.
        fake::FakeAuthAccount account;
        account.userId = QStringLiteral("7");
        account.password = QStringLiteral("secret123");
        fake::fakeAuth(api.service).accounts.push_back(account);
    }
    fake::FakeSecurity &security() { return fake::fakeSecurity(api.service); }
    // Shortens each logged operation to the part after its last underscore, in log order:
    // "security@qel_passport_security_verify" becomes "verify".
    QStringList operations() const
    {
        QStringList out;
        for (const fake::FakeRequest &r : api.service.log())
            out << r.operation.section(QLatin1Char('_'), -1);
        return out;
    }
    // Needs at least one request in the log, since back() on an empty list is undefined.
    const fake::FakeRequest &last() const { return api.service.log().back(); }
};

// Rethrows the stored exception so that it can be caught by type. An exception that is not an
// ApiException gives "?", which matches no code the tests expect. The pointer must not be null.
QString codeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (...) {
    }
    return QStringLiteral("?");
}

// Runs the task to its end and hands back what it threw, or null when it succeeded; a successful
// answer is dropped. The result can go straight into QVERIFY, or on to codeOf for its code.
std::exception_ptr failureOf(QCoro::Task<Json> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus "_data" and runs it once per row, so
// a row's columns must match the QFETCH names and types.
class TestAccountSecurity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flagsAreSetOnlyByTrue_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("bound");
        QTest::newRow("true") << R"({"mfa_bound":true})" << true;
        QTest::newRow("text true") << R"({"mfa_bound":"true"})" << false;
        QTest::newRow("one") << R"({"mfa_bound":1})" << false;
        QTest::newRow("missing") << R"({})" << false;
        // The array does hold a true, but there is no key to find it under; the flag reads as
        // false instead of raising an error.
        QTest::newRow("not an object") << R"([true])" << false;
    }
    void flagsAreSetOnlyByTrue()
    {
        QFETCH(QString, summary);
        QFETCH(bool, bound);
        QCOMPARE(securityFlag(parseJson(summary), "mfa_bound"), bound);
    }

    // Two proofs must share neither value, even though both are made in the same process moments
    // apart. At these lengths a chance clash of random values is too unlikely to upset the test.
    void proofsAreFreshRandomHex()
    {
        const SecurityProof a(QStringLiteral("password"));
        const SecurityProof b(QStringLiteral("email"), QStringLiteral("new@example.com"));
        QCOMPARE(a.operationId().size(), 32);
        QCOMPARE(a.proof().size(), 64);
        QVERIFY(a.operationId() != b.operationId() && a.proof() != b.proof());
        QCOMPARE(b.target(), QStringLiteral("new@example.com"));
        // Whole objects are compared, so an additional entry in the credentials would fail here as
        // well as a wrong one.
        QVERIFY(a.credentials() == (Json{{"operation_id", a.operationId().toStdString()},
                                         {"proof", a.proof().toStdString()}}));
    }

    // The step names pick the branches in staleRules below; a new row needs its branch there, or
    // it merely verifies and compares.
    void staleRules_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("stale");
        QTest::newRow("never verified") << "none" << false;
        QTest::newRow("verified, unexpired") << "verified" << false;
        QTest::newRow("verified, past its expiry") << "expired" << true;
        QTest::newRow("VERSION_CHANGED before its expiry") << "version" << true;
        QTest::newRow("PROOF_EXPIRED") << "proof-expired" << true;
        QTest::newRow("a refused change is not staleness") << "refused" << false;
    }
    void staleRules()
    {
        QFETCH(QString, step);
        QFETCH(bool, stale);
        Rig rig;
        SecurityProof proof(QStringLiteral("password"));
        // Set before verify, because the expiry is handed out in that answer. With -30 it is
        // already past on arrival, and the proof is stale without any change being sent.
        if (step == QLatin1String("expired"))
            rig.security().proofLifetime = -30;
        if (step != QLatin1String("none"))
            runTask(proof.verify(rig.repository, QStringLiteral("secret123"), QString()));
        // Raised after verify, so the proof belongs to the earlier version. The client cannot know
        // this until the run below is refused.
        if (step == QLatin1String("version"))
            ++rig.security().versions[QStringLiteral("7")];
        // Alters the service's record alone. The expiry held by the client still lies ahead, so
        // staleness here has to come from the refusal and not from the clock.
        if (step == QLatin1String("proof-expired"))
            rig.security().proofs[proof.operationId()].expiresAt = 0;
        if (step == QLatin1String("version") || step == QLatin1String("proof-expired") ||
            step == QLatin1String("refused")) {
            // The entries match but the password is unacceptable, which is what makes the
            // "refused" step fail with a good proof. In the other two steps the proof's own error
            // must win over the password's, or the proof would not turn stale.
            const Json body{{"new_password", "short"}, {"confirmation", "short"}};
            QVERIFY(failureOf(proof.run(rig.repository, QStringLiteral("password"), body)));
        }
        QCOMPARE(proof.isStale(), stale);
    }

    void aBodyEntryReplacesTheCredential()
    {
        Rig rig;
        SecurityProof proof(QStringLiteral("password"));
        // This proof was never verified, so the outcome of the run is ignored; what counts is the
        // body that was sent. It is the credentials with the caller's entries laid over them:
        // "proof" is replaced, "operation_id" stays, "extra" is added.
        const Json body{{"proof", "mine"}, {"extra", 1}};
        (void)failureOf(proof.run(rig.repository, QStringLiteral("password"), body));
        QCOMPARE(jsonText(jsonField(rig.last().body, "proof")), QStringLiteral("mine"));
        QCOMPARE(jsonText(jsonField(rig.last().body, "operation_id")), proof.operationId());
        QCOMPARE(jsonInt(jsonField(rig.last().body, "extra")), 1);
    }

    // The expiry must be a JSON integer. Digits in a string and 1.5 are both turned down instead
    // of being converted or rounded.
    void verifyNeedsAnIntegerExpiry_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("integer") << R"({"expires_at":1900000000})" << true;
        QTest::newRow("text") << R"({"expires_at":"1900000000"})" << false;
        QTest::newRow("fraction") << R"({"expires_at":1.5})" << false;
        QTest::newRow("missing") << R"({})" << false;
    }
    void verifyNeedsAnIntegerExpiry()
    {
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        Rig rig;
        const Json data = parseJson(answer);
        // Replaces the password check, so any password reaches the prepared answer. The handler
        // holds its own copy of the data and does not depend on this local.
        rig.api.service.on(QStringLiteral("security@qel_passport_security_verify"),
                           [data](const fake::FakeRequest &) { return data; });
        SecurityProof proof(QStringLiteral("password"));
        bool ok = true;
        try {
            runTask(proof.verify(rig.repository, QStringLiteral("x"), QString()));
        } catch (const ApiException &e) {
            ok = false;
            QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
        }
        QCOMPARE(ok, accepted);
        // A rejected answer must leave no expiry behind, otherwise the proof would look verified.
        QCOMPARE(proof.expiresAt().has_value(), accepted);
    }

    // When perform asks whether the change went through, and what it answers then.
    void performRecovery_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");   // empty: the completion answer
        QTest::addColumn<bool>("asksResult");
        // The result is asked for when the outcome is open: a lost answer, a 503 or a refused
        // session does not tell whether the change was made. The 400 with its own code settles the
        // matter, so no question follows. If the result does not confirm the change, the first
        // error is the one reported.
        QTest::newRow("answer lost after the change") << "cut-applied" << "" << true;
        QTest::newRow("answer lost, change refused") << "cut-refused" << "API_NETWORK_FAILED" << true;
        QTest::newRow("400 SECURITY_PROOF_INVALID") << "invalid" << "SECURITY_PROOF_INVALID" << false;
        QTest::newRow("503 from the gateway") << "503" << "*" << true;
        QTest::newRow("session refused") << "session" << "AUTH_TOKEN_INVALID" << true;
    }
    void performRecovery()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QFETCH(bool, asksResult);
        Rig rig;
        SecurityProof proof(QStringLiteral("password"));
        runTask(proof.verify(rig.repository, QStringLiteral("secret123"), QString()));
        Json body{{"new_password", "better2026"}, {"confirmation", "better2026"}};
        fake::Faults &faults = rig.api.service.faults();
        const QString op = QStringLiteral("security@qel_passport_security_password");
        if (fault.startsWith(QLatin1String("cut"))) {
            // The service still handles the request and just its answer is lost, once. With equal
            // passwords the change is made; with "different" as confirmation it is refused. The
            // client sees the same network failure in both cases and can tell them apart only by
            // asking.
            faults.cutAnswerOf = op;
            faults.cutAnswers = 1;
            if (fault == QLatin1String("cut-refused"))
                body["confirmation"] = "different";
        } else if (fault == QLatin1String("invalid")) {
            rig.api.service.on(op, [](const fake::FakeRequest &) -> Json {
                throw fake::FakeError(QStringLiteral("SECURITY_PROOF_INVALID"), QStringLiteral("无效"), 400);
            });
        } else if (fault == QLatin1String("503")) {
            // Code and message are both empty, so the status is all the client has to go by.
            rig.api.service.on(op, [](const fake::FakeRequest &) -> Json {
                throw fake::FakeError(QString(), QString(), 503);
            });
        } else if (fault == QLatin1String("session")) {
            rig.api.service.on(op, [](const fake::FakeRequest &) -> Json {
                throw fake::FakeError(QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("登录已失效"), 401);
            });
        }
        // Drops the verify request made above, leaving in the log what perform itself sends.
        rig.api.service.clearLog();
        Json answer;
        std::exception_ptr failure;
        try {
            answer = runTask(proof.perform(rig.repository, QStringLiteral("password"), body));
        } catch (...) {
            failure = std::current_exception();
        }
        if (error.isEmpty()) {
            QVERIFY(!failure);
            // The real answer was cut, so this one is built from the result query; the second
            // entry marks it as such.
            QVERIFY(answer == (Json{{"completed", true}, {"response_recovered", true}}));
            QVERIFY(isRecoveredCompletion(answer));
        } else {
            QVERIFY(failure);
            // "*" accepts any code except the one for a lost connection: a 503 is an answer, and
            // must not be reported as a network failure.
            if (error != QLatin1String("*"))
                QCOMPARE(codeOf(failure), error);
            else
                QCOMPARE(codeOf(failure) == QLatin1String("API_NETWORK_FAILED"), false);
        }
        QCOMPARE(rig.operations().contains(QStringLiteral("result")), asksResult);
    }

    void eachOperationCompletesOnce()
    {
        Rig rig;
        SecurityProof proof(QStringLiteral("password"));
        runTask(proof.verify(rig.repository, QStringLiteral("secret123"), QString()));
        const Json body{{"new_password", "better2026"}, {"confirmation", "better2026"}};
        runTask(proof.perform(rig.repository, QStringLiteral("password"), body));
        // The change ended every session; this client signs in again.
        rig.api.sessions->token = rig.api.service.accounts().signIn(QStringLiteral("7"));
        // The same operation again (a client that lost the answer) answers what it did, and
        // changes nothing twice.
        const int events = int(rig.security().events[QStringLiteral("7")].size());
        // Same proof, same operation id: the call succeeds again, while the user's event count
        // stays where it was.
        runTask(proof.perform(rig.repository, QStringLiteral("password"), body));
        QCOMPARE(int(rig.security().events[QStringLiteral("7")].size()), events);
        // A proof for another purpose, or none verified, is refused.
        SecurityProof other(QStringLiteral("email"));
        // Verified with the new password, as the first perform has already replaced "secret123".
        runTask(other.verify(rig.repository, QStringLiteral("better2026"), QString()));
        QCOMPARE(codeOf(failureOf(other.run(rig.repository, QStringLiteral("password"), body))),
                 QStringLiteral("SECURITY_PROOF_REQUIRED"));
        SecurityProof unverified(QStringLiteral("password"));
        QCOMPARE(codeOf(failureOf(unverified.run(rig.repository, QStringLiteral("password"), body))),
                 QStringLiteral("SECURITY_PROOF_REQUIRED"));
        // Unlike the "never verified" row of staleRules, this proof has been sent and refused, and
        // that refusal alone makes it stale.
        QVERIFY(unverified.isStale());
    }
};

QTEST_GUILESS_MAIN(TestAccountSecurity)
#include "tst_account_security.moc"
