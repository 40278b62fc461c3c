// The unauthenticated sign-in requests against the fake service's demo accounts: exact
// bodies, the countdown the service grants, the grant check, and the new-device step.
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "data/repository.h"
#include "fake_auth.h"
#include "fake_service.h"
#include "handlers_repository.h"
#include "repository_fixture.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

// The value of a data column, where QFETCH's named local would be in the way.
#define FETCHED(type, name) (*static_cast<type *>(QTest::qData(#name, ::qMetaTypeId<type>())))

namespace {

// Lists the keys in the order the object holds them, so comparing with a QStringList checks the
// order of a body as well as its contents.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// Each test drives a real Repository and ApiClient against a fake service, then looks at three
// places: the service's log for what was sent, the fake accounts for the codes that were issued,
// and the shared session for the token that was kept.
class TestSignInRequests : public QObject {
    Q_OBJECT

    std::unique_ptr<fake::FakeService> service;
    // One store lives as long as the test object, so init() has to clear it; otherwise one test's
    // stored values would reach the next.
    MemorySecureStore store;
    // Shared with the client's session factory, which lets a test see the token without asking the
    // client. An unset token means nobody is signed in.
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<Repository> repo;

    fake::FakeAuth &auth() { return fake::fakeAuth(*service); }
    // Searches from the newest entry back, so a repeated operation gives its latest body. An
    // operation that was not called gives a null Json, whose key list is empty, and a comparison
    // with expected keys then fails.
    Json lastBody(const QString &operation)
    {
        const auto &log = service->log();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->operation == operation)
                return it->body;
        return Json();
    }
    SignInRequest byAccount(const QString &account, const QString &password)
    {
        SignInRequest request;
        request.identifier = account;
        request.loginType = QStringLiteral("user_name");
        request.password = password;
        return request;
    }
    // Turns an expected failure into a value to compare. A task that succeeds gives the code
    // NO_FAILURE, its result being dropped; an exception of another type is not caught here and
    // goes on to the caller.
    template <typename T> ApiException failureOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        return ApiException(QStringLiteral("NO_FAILURE"));
    }

private Q_SLOTS:
    // Runs before each test and each data row, so changed handlers, known devices, issued codes
    // and tokens do not carry over.
    void init()
    {
        service = std::make_unique<fake::FakeService>();
        QVERIFY(service->start());
        fake::registerDefaultHandlers(*service);
        const QString demo = velmora::test::sourcePath(u"tools/fake_service/demo_data.json");
        QVERIFY(fake::loadRepositoryData(*service, demo));
        QVERIFY(fake::loadAuthData(*service, demo));
        store.clear();
        sessions = std::make_shared<test::TokenSessions::Shared>();
        client = std::make_unique<ApiClient>(store, service->baseUrl(), nullptr,
                                             test::TokenSessions::factory(sessions));
        // The unique_ptr keeps ownership of the client. The shared_ptr given to the repository has
        // a deleter that does nothing; with the default one the client would be deleted twice.
        repo = std::make_unique<Repository>(std::shared_ptr<ApiClient>(client.get(), [](ApiClient *) {}));
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(): the repository points at the client without
        // owning it, so it has to go first, and the service goes last.
        repo.reset();
        client.reset();
        service.reset();
    }

    void bodiesInKeyOrder()
    {
        SignInRequest in = byAccount(QStringLiteral("13800138001"), QStringLiteral("linxiao2026"));
        in.loginType = QStringLiteral("mobile");
        // The password is right, but this client's device is new to the account, so the sign-in
        // stops at the device step. The request has been logged by then, which is all the checks
        // below need.
        QCOMPARE(failureOf(repo->login(in)).code(), QStringLiteral("AUTH_DEVICE_CODE_REQUIRED"));
        const Json enter = lastBody(QStringLiteral("session@qel_passport_session_enter"));
        // Fields the request left unset, such as the uuid, mfa_code and verification_code, still
        // appear as keys.
        QCOMPARE(keysOf(enter), QStringList({"user_name", "password", "uuid", "code", "mfa_code", "login_type",
                                             "verification_code", "device_proof", "platform", "device_name"}));
        // A mobile number travels under user_name too; login_type is what tells the two apart.
        QCOMPARE(jsonText(enter["user_name"]), QStringLiteral("13800138001"));
        QCOMPARE(jsonText(enter["login_type"]), QStringLiteral("mobile"));
        QCOMPARE(jsonText(enter["platform"]), QStringLiteral("windows"));
        QCOMPARE(jsonText(enter["device_name"]), QStringLiteral("windows App"));
        QCOMPARE(jsonText(enter["device_proof"]), runTask(client->deviceProof()));
        // Signing in must not send an access token along.
        QVERIFY(service->log().last().accessToken.isEmpty());

        SignUpRequest up;
        up.identifier = QStringLiteral("newcomer");
        up.registrationType = QStringLiteral("user_name");
        up.password = up.passwordConfirmation = QStringLiteral("abcdefg1");
        up.agreeTerms = true;
        up.termsVersion = QStringLiteral("2026.12");
        runTask(repo->registerAccount(up));
        const Json join = lastBody(QStringLiteral("session@qel_passport_session_join"));
        QCOMPARE(keysOf(join), QStringList({"registration_type", "user_name", "password", "password_confirmation",
                                            "device_proof", "uuid", "code", "agree_terms", "terms_version",
                                            "platform", "device_name"}));
        // Compares with a JSON boolean, so the text "true" would not pass.
        QVERIFY(join["agree_terms"] == Json(true));
        // Registration signs the new account in at once, with no separate login.
        QVERIFY(sessions->token);

        // The same request is reused with a phone number. The identifier now goes under the key
        // "mobile" and verification_code follows it, whereas the user_name body above had no such
        // key.
        up.registrationType = QStringLiteral("mobile");
        up.identifier = QStringLiteral("13900000000");
        up.verificationCode = QStringLiteral("123456");
        // No code was sent to this number before, so 123456 is refused; the body is checked all
        // the same.
        QCOMPARE(failureOf(repo->registerAccount(up)).code(), QStringLiteral("AUTH_CODE_INVALID"));
        const Json byPhone = lastBody(QStringLiteral("session@qel_passport_session_join"));
        QCOMPARE(keysOf(byPhone).mid(0, 4),
                 QStringList({"registration_type", "mobile", "verification_code", "password"}));
        QCOMPARE(jsonText(byPhone["mobile"]), QStringLiteral("13900000000"));

        // The channel name serves twice, as the value of "method" and as the key that holds the
        // address. The empty captcha arguments are still sent as uuid and code. The registration
        // call below works alike but names its first key registration_type.
        runTask(repo->sendLoginCode(QStringLiteral("email"), QStringLiteral("linxiao@example.com"), {}, {}));
        QCOMPARE(keysOf(lastBody(QStringLiteral("session@qel_passport_session_code"))),
                 QStringList({"method", "email", "uuid", "code"}));
        QVERIFY(!auth().lastCode(QStringLiteral("login"), QStringLiteral("linxiao@example.com")).isEmpty());
        runTask(repo->sendRegisterCode(QStringLiteral("mobile"), QStringLiteral("13900000000"), {}, {}));
        QCOMPARE(keysOf(lastBody(QStringLiteral("register@qel_passport_register_send_code"))),
                 QStringList({"registration_type", "mobile", "uuid", "code"}));
    }

    // Only a JSON number sets the countdown. The text "45" counts as missing, and both cases fall
    // back to 60 seconds.
    void retryAfter_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("seconds");
        QTest::newRow("45") << R"({"retry_after":45})" << 45;
        QTest::newRow("text 45") << R"({"retry_after":"45"})" << 60;
        QTest::newRow("missing") << "{}" << 60;
    }
    void retryAfter()
    {
        const Json answer = parseJson(FETCHED(QString, answer).toUtf8());
        // Replaces the default handler for this one operation. The answer is captured by value
        // because the handler runs later, when the request arrives.
        service->on(QStringLiteral("register@qel_passport_register_send_code"),
                    [answer](const fake::FakeRequest &) { return answer; });
        QCOMPARE(runTask(repo->sendRegisterCode(QStringLiteral("mobile"), QStringLiteral("13900000000"), {}, {})),
                 FETCHED(int, seconds));
    }

    // A grant needs the exact spelling "Bearer" and a token that is a text and not empty; each
    // refused row breaks one of these.
    void grantCheck_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Bearer") << R"({"token_type":"Bearer","access_token":"t"})" << true;
        QTest::newRow("bearer") << R"({"token_type":"bearer","access_token":"t"})" << false;
        QTest::newRow("empty token") << R"({"token_type":"Bearer","access_token":""})" << false;
        QTest::newRow("token not text") << R"({"token_type":"Bearer","access_token":5})" << false;
        QTest::newRow("no type") << R"({"access_token":"t"})" << false;
    }
    void grantCheck()
    {
        const bool accepted = FETCHED(bool, accepted);
        // One path serves both outcomes, since failureOf() reports an accepted grant as
        // NO_FAILURE.
        const ApiException e = failureOf(repo->acceptGrant(parseJson(FETCHED(QString, answer).toUtf8())));
        QCOMPARE(e.code(), accepted ? QStringLiteral("NO_FAILURE") : QStringLiteral("API_GRANT_INVALID"));
        // A refused grant must leave the session empty, not merely raise an error.
        QCOMPARE(sessions->token, accepted ? std::optional<QString>(QStringLiteral("t")) : std::nullopt);
    }

    // The fake service's switches answer bad grants: the sign-in fails and keeps no token.
    void faultyGrantFromTheService()
    {
        auth().grant = fake::FakeAuth::Grant::LowerCaseBearer;
        // Makes this client's device known beforehand. Otherwise the sign-in would stop at the
        // device step and the faulty grant would not be reached.
        auth().byAccount(QStringLiteral("10001"))->knownDevices.insert(runTask(client->deviceProof()));
        QCOMPARE(failureOf(repo->login(byAccount(QStringLiteral("linxiao"), QStringLiteral("linxiao2026")))).code(),
                 QStringLiteral("API_GRANT_INVALID"));
        QCOMPARE(sessions->token, std::nullopt);
        // The same sign-in with a proper grant goes through, which shows that the grant alone
        // caused the failure above.
        auth().grant = fake::FakeAuth::Grant::Bearer;
        runTask(repo->login(byAccount(QStringLiteral("linxiao"), QStringLiteral("linxiao2026"))));
        QVERIFY(sessions->token);
    }

    // Authenticator, then a new device checked by the signed-in phone; then the device is known.
    void authenticatorAndNewDevice()
    {
        const SignInRequest request = byAccount(QStringLiteral("zhouyiming"), QStringLiteral("yiming2026"));
        QCOMPARE(failureOf(repo->login(byAccount(QStringLiteral("zhouyiming"), QStringLiteral("wrong")))).code(),
                 QStringLiteral("AUTH_CREDENTIALS_INVALID"));
        // The checks come one after another: a wrong password fails first, then the missing
        // authenticator code, then a wrong one, and only after these does the new device matter.
        QCOMPARE(failureOf(repo->login(request)).code(), QStringLiteral("AUTH_MFA_CODE_REQUIRED"));
        SignInRequest withCode = request;
        withCode.mfaCode = QStringLiteral("000000");
        QCOMPARE(failureOf(repo->login(withCode)).code(), QStringLiteral("AUTH_MFA_CODE_INVALID"));
        // The fake service keeps the codes it expects, so the test can read the current one
        // instead of computing it.
        withCode.mfaCode = auth().lastCode(QStringLiteral("authenticator"));
        const ApiException device = failureOf(repo->login(withCode));
        QCOMPARE(device.code(), QStringLiteral("AUTH_DEVICE_CODE_REQUIRED"));
        // The challenge travels in the data of the exception, and the later device calls need it
        // handed back.
        const Json challenge = *device.data();
        // The phone is already chosen as the method here, so no deviceLoginSend() is needed before
        // finishing.
        QCOMPARE(jsonText(challenge["method"]), QStringLiteral("phone"));
        QCOMPARE(keysOf(challenge["methods"]), QStringList({"phone", "totp", "sms"}));
        QVERIFY(challenge["expires_at"].is_number_integer());

        // A wrong code costs one attempt, leaving 4, but does not end the challenge: the same one
        // is finished with the right code below.
        const ApiException wrong = failureOf(repo->deviceLoginFinish(challenge, QStringLiteral("000000")));
        QCOMPARE(wrong.code(), QStringLiteral("AUTH_DEVICE_CODE_INVALID"));
        QCOMPARE(jsonInt((*wrong.data())["attempts_left"]), 4);
        QCOMPARE(sessions->token, std::nullopt);
        runTask(repo->deviceLoginFinish(challenge, auth().lastCode(QStringLiteral("device"))));
        QVERIFY(sessions->token);
        // A recovery code, written in groups, stands in for the authenticator; the device is known now.
        withCode.mfaCode = QStringLiteral("0A1B-2C3D-4E5F-6A7B-8C9D");
        // Has to pass without an exception. If the finished challenge had not made the device
        // known, this would fail with AUTH_DEVICE_CODE_REQUIRED again.
        runTask(repo->login(withCode));
    }

    void emailDeviceCheckAndPictureCodes()
    {
        // This account gets to the device step with its password alone, without an authenticator
        // code.
        const ApiException device =
            failureOf(repo->login(byAccount(QStringLiteral("chenwanqing"), QStringLiteral("wanqing2026"))));
        Json challenge = *device.data();
        // No method is chosen yet, so one must be picked with deviceLoginSend() before there is a
        // code to enter.
        QCOMPARE(jsonText(challenge["method"]), QString());
        // The answer replaces the old challenge: it carries the chosen method, and it is the one
        // passed on to deviceLoginFinish().
        challenge = runTask(repo->deviceLoginSend(challenge, QStringLiteral("email")));
        QCOMPARE(keysOf(lastBody(QStringLiteral("device_login@qel_passport_device_login_send"))),
                 QStringList({"challenge_id", "challenge_proof", "device_proof", "method"}));
        QCOMPARE(jsonText(challenge["method"]), QStringLiteral("email"));
        // The address comes back masked, enough for the user to recognise it.
        QCOMPARE(jsonText(challenge["methods"]["email"]), QStringLiteral("c***@example.com"));
        runTask(repo->deviceLoginFinish(challenge, auth().lastCode(QStringLiteral("device"))));
        QCOMPARE(keysOf(lastBody(QStringLiteral("device_login@qel_passport_device_login_finish"))),
                 QStringList({"challenge_id", "challenge_proof", "device_code", "device_proof"}));

        // Picture codes: asked for by the index, single-use, a wrong text fails with a CAPTCHA code.
        QVERIFY(!runTask(repo->requireCaptcha()));
        // The switch on the fake service changes what the index answers, so the same call gives
        // false before it and true after it.
        auth().requireCaptcha = true;
        QVERIFY(runTask(repo->requireCaptcha()));
        const Captcha captcha = runTask(repo->captcha(QStringLiteral("login")));
        QVERIFY(captcha.image.startsWith(QStringLiteral("data:image/png;base64,")));
        QCOMPARE(captcha.uuid.size(), 32);
        // Looked up by the uuid, which ties the answer to this one picture. The text is needed for
        // the second try below.
        const QString answer = auth().lastCode(QStringLiteral("captcha"), captcha.uuid);
        QVERIFY(failureOf(repo->sendLoginCode(QStringLiteral("email"), QStringLiteral("linxiao@example.com"),
                                              captcha.uuid, QStringLiteral("x")))
                    .code()
                    .contains(QLatin1String("CAPTCHA")));
        // Used up by the failed try.
        QVERIFY(failureOf(repo->sendLoginCode(QStringLiteral("email"), QStringLiteral("linxiao@example.com"),
                                              captcha.uuid, answer))
                    .code()
                    .contains(QLatin1String("CAPTCHA")));
    }

    // The text "true" is not the boolean true, so no picture code is asked for.
    void requireCaptchaOnlyForTrue()
    {
        service->on(QStringLiteral("login@qel_passport_login_index"),
                    [](const fake::FakeRequest &) { return Json{{"require_captcha", "true"}}; });
        QVERIFY(!runTask(repo->requireCaptcha()));
    }
};

// The client's tasks need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSignInRequests)
#include "tst_sign_in_requests.moc"
