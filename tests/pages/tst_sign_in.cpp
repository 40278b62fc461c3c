/*
 * Tests sign-in from its single rules up to whole exchanges with a fake service. The rule tests
 * pass hand-written JSON and texts to the sign_in functions. The request tests drive an
 * AuthPageState and the LoginVerificationState it owns, wait for the answers, and check the page's
 * state together with the service's request log. Time comes from a FakeClock, so a countdown of
 * sixty seconds passes in one call. Each test gets its own fixture and clock, and init() lets the
 * first session build finish before the test body runs. The last test runs the verification state
 * alone and collects the codes it would send in a list.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "l10n/app_locale.h"
#include "pages/sign_in/auth_page_state.h"
#include "pages/sign_in/login_verification_state.h"
#include "pages/sign_in/sign_in_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/fake_sign_in.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

// The value of a data column, where QFETCH's named local would be in the way.
#define FETCHED(type, name) (*static_cast<type *>(QTest::qData(#name, ::qMetaTypeId<type>())))

namespace {

// Searches from the end, so it finds the latest request of that operation, and gives null if there
// was none. The pointer leads into the service's log, so use it before further requests are made.
const fake::FakeRequest *lastRequest(fake::FakeService &service, const QString &operation)
{
    const auto &log = service.log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->operation == operation)
            return &*it;
    return nullptr;
}

// Encodes a real picture of the given size, so the decoder under test reads a genuine PNG header
// and not a made-up one.
QString pngDataUri(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

class TestSignIn : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SignInFixture> f;
    // Handed to the page states, which are locals of the tests and so are gone before cleanup()
    // destroys it.
    std::unique_ptr<FakeClock> clock;

    // The mode is set before start(), so the first loading already belongs to the right mode.
    // start() only sets the requests going; a test has to wait for the index, policy or captcha it
    // needs.
    std::unique_ptr<AuthPageState> page(bool signUp = false)
    {
        auto state = std::make_unique<AuthPageState>(*f->container, *clock);
        state->setRegisterMode(signUp);
        state->start();
        return state;
    }
    // Blocks until the client has answered; no value means that no token is held.
    std::optional<QString> token() { return runTask(f->container->read(apiClientProvider)->accessToken()); }
    // True only for a session that has loaded and holds a user. Still loading, failed and signed
    // out all count as not signed in.
    bool signedIn()
    {
        // Kept in a local, because the pointer taken from it on the next line is only good while
        // it lives.
        const AsyncValue<SessionState> value = f->container->read(sessionProvider);
        const SessionState *s = value.valueOrNull();
        return s && s->has_value();
    }

private Q_SLOTS:
    // The page's own texts are English here while the service's messages stay Chinese, so a mixed
    // line such as "验证码错误 · 4 attempts left" shows which part comes from where.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("en-US")}); }
    // A service that does not start fails here, and QTest then skips the test body.
    void init()
    {
        f = std::make_unique<test::SignInFixture>();
        QVERIFY(f->start());
        clock = std::make_unique<FakeClock>();
        // Without this wait the first session build could overlap with a sign-in made by the test.
        runTask(f->container->future(sessionProvider));
    }
    void cleanup()
    {
        f.reset();
        clock.reset();
    }

    // ---- rules ------------------------------------------------------------------------

    void kindInForce_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("kind");
        // An index that says nothing falls back to signing in with an account name.
        QTest::newRow("no index") << "{}" << "" << "user_name";
        // The default counts only if it is among the offered kinds; here email is named as default
        // but only mobile is offered.
        QTest::newRow("only mobile beats its default")
            << R"({"login_types":["mobile"],"default_login_type":"email"})" << "" << "mobile";
        QTest::newRow("default email") << R"({"login_types":["user_name","email"],"default_login_type":"email"})"
                                       << "" << "email";
        // The user's own choice goes before the default as long as that kind is offered.
        QTest::newRow("picked stays") << R"({"login_types":["user_name","email"],"default_login_type":"email"})"
                                      << "user_name" << "user_name";
        // Entries that are not texts are dropped, not converted, which leaves email as the only
        // kind.
        QTest::newRow("non-texts dropped") << R"({"login_types":[3,null,"email"]})" << "" << "email";
        // An empty list offers only the account name, so even a picked "mobile" gives way.
        QTest::newRow("empty list") << R"({"login_types":[]})" << "mobile" << "user_name";
    }
    void kindInForce()
    {
        QFETCH(QString, index);
        QFETCH(QString, picked);
        QCOMPARE(sign_in::kindInForce(parseJson(index), "login_types", "default_login_type", picked),
                 FETCHED(QString, kind));
    }

    // What the card shows follows from its state alone.
    void cardFace_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("useCode");
        QTest::addColumn<bool>("policy");
        QTest::addColumn<bool>("agreed");
        // password, confirm, code row, code link, submit enabled, registration open
        QTest::addColumn<QString>("shown");
        // Two kinds each for sign-in and sign-up; with no default named, the account name applies.
        const QString both = R"({"login_types":["user_name","mobile"],"register_types":["user_name","mobile"]})";
        QTest::newRow("sign-in account") << false << both << false << false << false << "P---SR";
        // Only the phone kind offers the link to a one-time code. Reading "P--LSR": password, no
        // confirmation, no code row, link, submit, registration open.
        QTest::newRow("sign-in phone with password")
            << false << R"({"login_types":["mobile"]})" << false << false << false << "P--LSR";
        QTest::newRow("sign-in phone with a code")
            << false << R"({"login_types":["mobile"]})" << true << false << false << "--CLSR";
        // Registration is open unless the index closes it, as the rows without that field show;
        // signing in is not affected.
        QTest::newRow("registration closed")
            << false << R"({"registration_enabled":false})" << false << false << false << "P---S-";
        // The terms are agreed, but without a password policy the new password cannot be checked,
        // so submit stays off.
        QTest::newRow("sign-up account, no policy yet") << true << both << false << false << true << "PF---R";
        QTest::newRow("sign-up account") << true << both << false << true << true << "PF--SR";
        QTest::newRow("sign-up account, terms not ticked") << true << both << false << true << false << "PF---R";
        // Signing up by phone uses a code and no password, so submit works without a policy.
        QTest::newRow("sign-up phone, no policy needed")
            << true << R"({"register_types":["mobile"]})" << false << false << true << "--C-SR";
    }
    // Turns the face into a six-place text, with a letter for what is shown and a dash for what is
    // not, so one comparison covers all six properties and a failure reads at a glance.
    void cardFace()
    {
        QFETCH(bool, signUp);
        QFETCH(bool, useCode);
        QFETCH(bool, policy);
        QFETCH(bool, agreed);
        // The inputs hold only pointers to these two documents, so both have to live as long as
        // the inputs are used.
        const Json index = parseJson(FETCHED(QString, index));
        const Json rules = parseJson(QByteArray(R"({"password_policy":{"min_bytes":8,"max_bytes":64}})"));
        sign_in::AuthInputs in;
        in.signUp = signUp;
        in.index = &index;
        // A null policy means that it has not been loaded yet.
        in.policy = policy ? &rules : nullptr;
        in.useCode = useCode;
        in.agreed = agreed;
        const AuthFace face = sign_in::authFace(in);
        const QString shown = QString(face.showPassword ? "P" : "-") + (face.showConfirm ? "F" : "-") +
                              (face.showCodeRow ? "C" : "-") + (face.showUseCodeLink ? "L" : "-") +
                              (face.submitEnabled ? "S" : "-") + (face.registrationOpen ? "R" : "-");
        QCOMPARE(shown, FETCHED(QString, shown));
        // Checked for each row: whatever else is filled in, a running request blocks submit.
        in.busy = true;
        QVERIFY(!sign_in::authFace(in).submitEnabled);
    }

    void cardFaceKindsAndCountdown()
    {
        // The number 7 is in the list on purpose; it must not turn up as a third kind.
        const Json index = parseJson(QByteArray(R"({"login_types":["user_name","email",7],"default_login_type":"email"})"));
        sign_in::AuthInputs in;
        in.index = &index;
        AuthFace face = sign_in::authFace(in);
        QVERIFY(face.showKindSelector);
        QCOMPARE(face.kinds.size(), 2);
        QCOMPARE(face.kinds[0].value, QVariant(QStringLiteral("user_name")));
        QCOMPARE(face.kinds[0].label, QStringLiteral("Account"));
        QVERIFY(!face.kinds[0].selected);
        // Nothing was picked, so the default of the index is the selected kind, not the first in
        // the list.
        QVERIFY(face.kinds[1].selected);
        QCOMPARE(face.kind, QStringLiteral("email"));
        QCOMPARE(face.kindMaxLength, 100);
        QCOMPARE(face.codeButtonText, QStringLiteral("Send code"));
        in.countdown = 42;
        // A pick replaces the default, and a running countdown replaces the button's text.
        in.picked = QStringLiteral("user_name");
        face = sign_in::authFace(in);
        QCOMPARE(face.codeButtonText, QStringLiteral("42s"));
        QCOMPARE(face.kind, QStringLiteral("user_name"));
        QCOMPARE(face.step, sign_in::Step::Form);
        // From here on the inputs pile up, which shows the priority of the steps: a device
        // challenge wins over everything, sign-up hides the multi-factor step, and without either
        // the multi-factor step is shown.
        in.mfaRequired = true;
        QCOMPARE(sign_in::authFace(in).step, sign_in::Step::MultiFactor);
        in.signUp = true; // sign-up never shows the multi-factor step
        QCOMPARE(sign_in::authFace(in).step, sign_in::Step::Form);
        // Sign-up and the multi-factor flag are both still set, and the challenge wins all the
        // same.
        in.challenge = true;
        QCOMPARE(sign_in::authFace(in).step, sign_in::Step::NewDevice);
    }

    void fieldChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<int>("check");
        const int ok = int(sign_in::Check::Passes), bad = int(sign_in::Check::Invalid);
        // The length rule holds for new accounts only: "ab" may sign in, but cannot be registered.
        QTest::newRow("short account signs in") << "user_name" << "ab" << false << ok;
        QTest::newRow("short account cannot sign up") << "user_name" << "ab" << true << bad;
        // Spaces are trimmed first, so a field with only spaces is empty and not invalid; the two
        // lead to different results.
        QTest::newRow("blank") << "email" << "   " << false << int(sign_in::Check::Empty);
        QTest::newRow("138 number") << "mobile" << "13812345678" << false << ok;
        // The number has to match as a whole, so one digit too many is refused although the first
        // eleven would pass.
        QTest::newRow("twelve digits") << "mobile" << "138123456789" << false << bad;
        QTest::newRow("starts with 12") << "mobile" << "12812345678" << false << bad;
        // \d stays ASCII: full-width digits are not a phone number.
        QTest::newRow("full-width digits") << "mobile" << "1３８１２３４５６７８" << false << bad;
        // Spaces around an address are tolerated, since the check works on the trimmed text.
        QTest::newRow("email") << "email" << " a@b.cn " << false << ok;
        QTest::newRow("email without dot") << "email" << "a@b" << false << bad;
    }
    void fieldChecks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, signUp);
        QCOMPARE(int(sign_in::checkIdentifier(kind, text, signUp)), FETCHED(int, check));
    }

    void passwordPolicy_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("passes");
        const QString rules = R"({"password_policy":{"min_bytes":8,"max_bytes":64,"letter":true,"digit":true}})";
        // Exactly eight bytes, so the lower limit itself is allowed.
        QTest::newRow("seven letters and a digit") << "abcdefg1" << rules << true;
        QTest::newRow("eight letters") << "abcdefgh" << rules << false;
        // Length is counted in UTF-8 bytes: five characters of three bytes and one digit make 16,
        // which is within 8 to 64. It fails because CJK characters do not count as letters.
        QTest::newRow("five CJK and a digit: 16 bytes, no letter") << "密码很安全1" << rules << false;
        // 65 letters and a digit make 66 bytes, two over the limit.
        QTest::newRow("too long") << QString(65, QLatin1Char('a')) + "1" << rules << false;
        // Without a policy no password passes; the check refuses instead of letting everything
        // through.
        QTest::newRow("no policy") << "abcdefg1" << "{}" << false;
        // A limit given as a text is not converted, and the policy then counts as unusable.
        QTest::newRow("limits not integers")
            << "abcdefg1" << R"({"password_policy":{"min_bytes":"8","max_bytes":64}})" << false;
    }
    void passwordPolicy()
    {
        QFETCH(QString, password);
        QFETCH(QString, policy);
        QCOMPARE(sign_in::passwordMeetsPolicy(password, parseJson(policy)), FETCHED(bool, passes));
    }

    void recoveryCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Twenty hex digits count, in upper or lower case, after spaces and hyphens are taken out;
        // how they are grouped does not decide.
        QTest::newRow("groups with hyphens") << " 0a1b-2c3d-4e5f-6a7b-8c9d " << true;
        QTest::newRow("spaces") << "0A1B 2C3D 4E5F 6A7B 8C9D" << true;
        // Four groups of four and one of three make 19, one digit short.
        QTest::newRow("19 digits") << "0a1b-2c3d-4e5f-6a7b-8c9" << false;
        QTest::newRow("not hex") << "0a1b-2c3d-4e5f-6a7b-8c9z" << false;
    }
    void recoveryCodes()
    {
        QFETCH(QString, text);
        QCOMPARE(sign_in::isRecoveryCode(text), FETCHED(bool, valid));
    }

    // Follows a captcha through its two steps, from data URI to bytes and from bytes to picture.
    // The first reports failure as no value, the second as a null image.
    void captchaPictures()
    {
        const std::optional<QByteArray> png = sign_in::decodeDataUri(pngDataUri(120, 56));
        QVERIFY(png);
        QCOMPARE(sign_in::decodeCaptchaPicture(*png).size(), QSize(120, 56));
        // Without the base64 mark the data is percent-decoded, so %20 becomes a space.
        QCOMPARE(sign_in::decodeDataUri(QStringLiteral("data:text/plain,a%20b")), QByteArray("a b"));
        // Characters outside the base64 alphabet make the whole text fail instead of being
        // skipped.
        QVERIFY(!sign_in::decodeDataUri(QStringLiteral("data:image/png;base64,@@@")));
        // Only data URIs are decoded; an ordinary address gives no value.
        QVERIFY(!sign_in::decodeDataUri(QStringLiteral("https://x/y.png")));
        // The six characters of "data:," push the text just past the limit, so its length alone
        // gets it refused.
        QVERIFY(!sign_in::decodeDataUri(QStringLiteral("data:,") + QString(sign_in::kMaxCaptchaUri, QLatin1Char('a'))));
        // A header that claims a huge picture is refused before anything is allocated.
        QVERIFY(sign_in::decodeCaptchaPicture(*sign_in::decodeDataUri(pngDataUri(1500, 10))).isNull());
        QVERIFY(sign_in::decodeCaptchaPicture("not a picture").isNull());
    }

    void legalParagraphs()
    {
        // Any run of blank lines separates paragraphs just once, and a paragraph of a single line
        // is body text without a heading.
        const auto one = sign_in::legalParagraphs(QStringLiteral("first\n\n\nsecond"));
        QCOMPARE(one.size(), std::size_t(2));
        QCOMPARE(one[0].heading, QString());
        QCOMPARE(one[0].body, QStringLiteral("first"));
        // In a paragraph of several lines the first becomes the heading and the rest stay the
        // body, line breaks kept. Tags come back as ordinary text, so whoever displays them must
        // not read them as markup.
        const auto three = sign_in::legalParagraphs(QStringLiteral("Title <b>x</b>\nline two\nline three"));
        QCOMPARE(three.size(), std::size_t(1));
        QCOMPARE(three[0].heading, QStringLiteral("Title <b>x</b>"));
        QCOMPARE(three[0].body, QStringLiteral("line two\nline three"));
        // Lines with only spaces are blank, so such a text has no paragraphs.
        QVERIFY(sign_in::legalParagraphs(QStringLiteral(" \n \n")).empty());
    }

    // ---- requests ---------------------------------------------------------------------

    // The grant is good but the session does not load: nothing is left signed in.
    void failedLoadAfterGrantClearsTheToken_data()
    {
        QTest::addColumn<QString>("bootstrapCode");
        QTest::addColumn<QString>("failure");
        // A refused token is reported as an absent session, while other service errors keep their
        // own code.
        QTest::newRow("token refused") << "AUTH_TOKEN_INVALID" << "API_SESSION_MISSING";
        QTest::newRow("server error") << "SERVER_BUSY" << "SERVER_BUSY";
    }
    void failedLoadAfterGrantClearsTheToken()
    {
        const QString code = FETCHED(QString, bootstrapCode);
        // Only the request after the grant is made to fail, so a token has already been issued
        // when the error comes. The lambda copies the code, as the service calls it later.
        f->service->on(QStringLiteral("user@qel_voip_user_bootstrap"), [code](const fake::FakeRequest &) -> Json {
            throw fake::FakeError(code, QStringLiteral("忙"), 500);
        });
        try {
            f->signInTrusted(QStringLiteral("linxiao"));
            // Reached only if signing in did not throw, which would be the failure this test looks
            // for.
            QFAIL("signed in without a session");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), FETCHED(QString, failure));
        }
        // Both are checked, because a token left behind without a session would still be found by
        // the next start.
        QCOMPARE(token(), std::nullopt);
        QVERIFY(!signedIn());
    }

    // Walks the whole path on an unknown device: password, choice of a method, a wrong code, the
    // right code, and then a second sign-in that needs none of it.
    void signsInThroughTheNewDeviceStep()
    {
        auto state = page();
        state->setIdentifier(QStringLiteral("chenwanqing"));
        state->setPassword(QStringLiteral("wanqing2026"));
        state->submit();
        // The password was right, but the service answers with a challenge, so the page changes
        // its step and no session exists yet.
        QTRY_COMPARE(state->step(), AuthPageState::NewDevice);
        LoginVerificationState *v = state->verification();
        QVERIFY(v->showMethods());
        QCOMPARE(v->hint(), QStringLiteral("Choose a verification method."));
        QVERIFY(!v->methodChosen());
        // Choosing a method also sends the code, which is why the resend countdown starts at 60
        // without another call.
        v->select(QStringLiteral("email"));
        QTRY_COMPARE(v->resendIn(), 60);
        QVERIFY(v->resendOffered());
        QCOMPARE(v->method(), QStringLiteral("email"));
        QVERIFY(v->hint().startsWith(QStringLiteral("A code was sent to c***@example.com")));
        // Six digits are sent by themselves, so no submit follows here or below.
        v->setCode(QStringLiteral("000000"));
        QTRY_VERIFY(!state->error().isEmpty());
        // The first half is the service's message, the second is added by the page from the number
        // of attempts left.
        QCOMPARE(v->errorLine(), QStringLiteral("验证码错误 · 4 attempts left"));
        QCOMPARE(v->code(), QString()); // cleared for the next try
        // The fake service tells which code it issued for this purpose, so the test need not fix
        // one.
        v->setCode(f->auth().lastCode(QStringLiteral("device")));
        QTRY_VERIFY(signedIn());
        QVERIFY(token());
        // The device is remembered: the next sign-in needs no check.
        runTask(f->session().signOut());
        runTask(f->session().signIn(f->passwordSignIn(QStringLiteral("chenwanqing"))));
        QVERIFY(signedIn());
    }

    // Nothing of one verification step shows in the next: "Start again" and each new step
    // start in code mode with nothing typed, no error and no resend countdown.
    void eachStepStartsAfresh()
    {
        auto state = page();
        // One object serves all the steps of a page, so whatever it does not reset would show in
        // the next step.
        LoginVerificationState *v = state->verification();
        const auto signIn = [&](const char *account, const char *password) {
            state->setIdentifier(QString::fromLatin1(account));
            state->setPassword(QString::fromLatin1(password));
            state->submit();
        };
        signIn("zhouyiming", "yiming2026");
        QTRY_COMPARE(state->step(), AuthPageState::MultiFactor);
        v->toggleRecovery();
        // Not a valid recovery code, so the error arises on the page itself and can be checked at
        // once.
        v->setRecovery(QStringLiteral("abc"));
        v->submit();
        QCOMPARE(v->errorLine(), QStringLiteral("Invalid recovery code"));
        // Goes back to the form; the same sign-in below then has to produce a clean step.
        v->restart();
        QCOMPARE(state->step(), AuthPageState::Form);
        signIn("zhouyiming", "yiming2026");
        QTRY_COMPARE(state->step(), AuthPageState::MultiFactor);
        QVERIFY(!v->recoveryMode());
        QCOMPARE(v->recovery(), QString());
        QCOMPARE(v->errorLine(), QString());

        // A new device's step after an email code was sent: no countdown carried over.
        v->restart();
        signIn("chenwanqing", "wanqing2026");
        QTRY_COMPARE(state->step(), AuthPageState::NewDevice);
        v->select(QStringLiteral("email"));
        QTRY_COMPARE(v->resendIn(), 60);
        // Two digits are too few to be sent by themselves, so they stay in the field and have to
        // be cleared by the restart.
        v->setCode(QStringLiteral("12"));
        v->restart();
        signIn("chenwanqing", "wanqing2026");
        QTRY_COMPARE(state->step(), AuthPageState::NewDevice);
        // The sixty seconds started above have not passed on the fake clock, so a zero here comes
        // from the reset.
        QCOMPARE(v->resendIn(), 0);
        QCOMPARE(v->sentMethod(), QString());
        QCOMPARE(v->code(), QString());
        QVERIFY(!v->methodChosen());
    }

    // Choosing a method that the service answers without naming a challenge keeps the one
    // held, with an error line; the method stays unchosen.
    void aMethodAnswerWithoutAChallengeKeepsTheCurrentOne()
    {
        // Answers successfully but names only the method, with no challenge to go on with.
        f->service->on(QStringLiteral("device_login@qel_passport_device_login_send"),
                       [](const fake::FakeRequest &) { return Json{{"method", "email"}}; });
        auto state = page();
        state->setIdentifier(QStringLiteral("chenwanqing"));
        state->setPassword(QStringLiteral("wanqing2026"));
        state->submit();
        QTRY_COMPARE(state->step(), AuthPageState::NewDevice);
        // A copy, so that it still holds the old challenge if the page replaces its own.
        const Json held = *state->challenge();
        LoginVerificationState *v = state->verification();
        v->select(QStringLiteral("email"));
        // Waits for both: the request has to be over, and it has to have left an error.
        QTRY_VERIFY(!state->busy() && !state->error().isEmpty());
        QVERIFY(*state->challenge() == held);
        QCOMPARE(state->step(), AuthPageState::NewDevice);
        QVERIFY(!v->methodChosen());
        // No new challenge was accepted, so no countdown for a sent code may start either.
        QCOMPARE(v->resendIn(), 0);
    }

    // The code went out but the new picture did not come: the countdown runs, the error line
    // stays empty and the picture's own error says why.
    void aSentCodeIsNotFollowedByThePicturesError()
    {
        // Set before the page starts, so that the page asks for a picture from the beginning.
        f->auth().requireCaptcha = true;
        auto state = page();
        QTRY_VERIFY(state->hasCaptcha());
        // The selector appears once the index has loaded; a kind can be picked sensibly only then.
        QTRY_VERIFY(state->face().showKindSelector);
        state->pickKind(QStringLiteral("mobile"));
        state->toggleUseCode();
        state->setIdentifier(QStringLiteral("13800138001"));
        // The code has to belong to the picture now on display, hence the lookup by its id.
        state->setCaptchaCode(f->auth().lastCode(QStringLiteral("captcha"), state->captcha()->uuid()));
        // Replaced only after the first picture has arrived, so just the reload following the sent
        // code fails.
        f->service->on(QStringLiteral("captcha@qel_passport_captcha_get"),
                       [](const fake::FakeRequest &) -> Json { throw fake::FakeError(QStringLiteral("SERVER_BUSY")); });
        state->sendVerificationCode();
        QTRY_COMPARE(state->countdown(), 60);
        // The request counts as running until the reload is over too, so the two errors are
        // compared only afterwards.
        QTRY_VERIFY(!state->busy());
        QCOMPARE(state->error(), QString());
        QVERIFY(!state->captchaError().isEmpty());
    }

    // The sign-in page offers "Forgot login password?" only once its page is routed.
    void forgotPasswordOnlyWhenRouted()
    {
        auto state = page();
        // The expected value is asked of the router itself, so the test holds with and without
        // that route.
        const bool routed = f->container->read(routerProvider)->hasRoute(QStringLiteral("/forgot-password"));
        QCOMPARE(state->forgotPasswordOffered(), routed);
        state->openForgotPassword();
        // Opening must do nothing without the route, instead of leading to the router's error
        // page.
        QVERIFY(!f->container->read(routerProvider)->showsError());
        state->setRegisterMode(true);
        // Signing up has no password to forget, so the link goes away whatever the routes are.
        QVERIFY(!state->forgotPasswordOffered());
    }

    // Follows one page through several uses of the picture code. After each request that used one,
    // successful or not, a new picture has to arrive, and the next code is looked up under its id.
    void captchaReloads()
    {
        f->auth().requireCaptcha = true;
        auto state = page();
        QTRY_VERIFY(state->hasCaptcha());
        QVERIFY(state->captcha()->hasPicture());
        QString uuid = state->captcha()->uuid();
        // Waits for an id that differs from the last one and is not empty, so the moment between
        // two pictures does not count as a reload. It then remembers the new id for the next call.
        const auto reloaded = [&] {
            QTRY_VERIFY(state->captcha()->uuid() != uuid && !state->captcha()->uuid().isEmpty());
            uuid = state->captcha()->uuid();
        };

        // Send code with an empty picture code: nothing is sent.
        QTRY_VERIFY(state->face().showKindSelector);
        state->pickKind(QStringLiteral("mobile"));
        state->toggleUseCode();
        state->setIdentifier(QStringLiteral("13800138001"));
        state->sendVerificationCode();
        // Checked without waiting: the empty field is noticed on the page, and the log confirms
        // that no request went out.
        QCOMPARE(state->error(), QStringLiteral("Enter the code"));
        QVERIFY(!lastRequest(*f->service, QStringLiteral("session@qel_passport_session_code")));

        // A wrong picture code: the service's text, and a new picture.
        state->setCaptchaCode(QStringLiteral("wrong"));
        state->sendVerificationCode();
        // The text comes from the service, which has seen and refused the code.
        QTRY_COMPARE(state->error(), QStringLiteral("图形验证码错误，请重新输入"));
        reloaded();

        // A sent code: the countdown, and a new picture.
        state->setCaptchaCode(f->auth().lastCode(QStringLiteral("captcha"), uuid));
        state->sendVerificationCode();
        // A sent code also uses up its picture, so a new one is due although nothing went wrong.
        QTRY_COMPARE(state->countdown(), 60);
        QVERIFY(state->error().isEmpty());
        reloaded();
        // Sixty minus three leaves 57, which the button shows as well.
        clock->advance(std::chrono::seconds(3));
        QCOMPARE(state->countdown(), 57);
        QCOMPARE(state->face().codeButtonText, QStringLiteral("57s"));

        // The authenticator is asked for: its step, no error line, and a new picture.
        state->pickKind(QStringLiteral("user_name"));
        state->setIdentifier(QStringLiteral("zhouyiming"));
        state->setPassword(QStringLiteral("yiming2026"));
        state->setCaptchaCode(f->auth().lastCode(QStringLiteral("captcha"), uuid));
        state->submit();
        QTRY_COMPARE(state->step(), AuthPageState::MultiFactor);
        QVERIFY(state->error().isEmpty());
        reloaded();
        // With a picture code shown, six digits are not sent by themselves.
        LoginVerificationState *v = state->verification();
        QVERIFY(v->captchaShown());
        v->setCode(QStringLiteral("123456"));
        // Time for a request that should not happen; the page would be busy if the code had been
        // sent.
        QTest::qWait(50);
        QVERIFY(!state->busy());
        // The digits stay in the field, since the user still has to enter the picture code and
        // submit.
        QCOMPARE(v->code(), QStringLiteral("123456"));
    }

    // The multi-factor request repeats the first step with the code; the password field goes
    // as it stands, also after a first step with a one-time code.
    void multiFactorStepRepeatsTheFirstStep_data()
    {
        QTest::addColumn<bool>("useCode");
        QTest::newRow("password") << false;
        QTest::newRow("one-time code") << true;
    }
    void multiFactorStepRepeatsTheFirstStep()
    {
        QFETCH(bool, useCode);
        const QString enter = QStringLiteral("session@qel_passport_session_enter");
        // Counts the sign-in requests in the log, to tell the repeated request from the first one.
        const auto logins = [&] {
            int n = 0;
            for (const fake::FakeRequest &r : f->service->log())
                n += r.operation == enter;
            return n;
        };
        // Gives the account a known authenticator code, so the second request can carry a fixed
        // value.
        f->auth().authenticatorCodes[f->userIdOf(QStringLiteral("zhouyiming"))] = QStringLiteral("123456");
        auto state = page();
        QTRY_VERIFY(state->face().showKindSelector);
        const QString identifier = useCode ? QStringLiteral("13800138002") : QStringLiteral("zhouyiming");
        if (useCode) {
            state->pickKind(QStringLiteral("mobile"));
            state->toggleUseCode();
            state->setIdentifier(identifier);
            state->sendVerificationCode();
            QTRY_COMPARE(state->countdown(), 60);
            // The one-time code is looked up by the number it was sent to.
            state->setVerificationCode(f->auth().lastCode(QStringLiteral("login"), identifier));
        } else {
            state->setIdentifier(identifier);
        }
        // Set in both rows, although a sign-in with a one-time code does not need it, to show that
        // the field is sent as it stands.
        state->setPassword(QStringLiteral("yiming2026"));
        state->submit();
        QTRY_COMPARE(state->step(), AuthPageState::MultiFactor);
        QVERIFY(state->error().isEmpty());
        QCOMPARE(logins(), 1);

        // No picture code is shown, so the six digits go out without a submit.
        state->verification()->setCode(QStringLiteral("123456"));
        QTRY_COMPARE(logins(), 2);
        // The log holds two sign-ins by now, so the lookup cannot be null.
        const Json login = lastRequest(*f->service, enter)->body;
        QCOMPARE(jsonText(login["user_name"]), identifier);
        QCOMPARE(jsonText(login["password"]), QStringLiteral("yiming2026"));
        // No captcha was asked for, so both of its fields are sent empty.
        QCOMPARE(jsonText(login["uuid"]), QString());
        QCOMPARE(jsonText(login["code"]), QString());
        QCOMPARE(jsonText(login["mfa_code"]), QStringLiteral("123456"));
        // The one-time code is not repeated in the second request; only the authenticator code is
        // new.
        QCOMPARE(jsonText(login["verification_code"]), QString());
    }

    void countdownOfZeroIsSixty()
    {
        // The service names no waiting time, and the page must then use sixty seconds instead of
        // allowing another code at once.
        f->auth().retryAfter = 0;
        auto state = page();
        QTRY_VERIFY(state->face().showKindSelector);
        state->pickKind(QStringLiteral("email"));
        state->toggleUseCode();
        state->setIdentifier(QStringLiteral("linxiao@example.com"));
        state->sendVerificationCode();
        QTRY_COMPARE(state->countdown(), 60);
        clock->advance(std::chrono::seconds(60));
        QCOMPARE(state->countdown(), 0);
        // At zero the countdown has to stop its timer and not tick on.
        QCOMPARE(clock->pendingTimers(), 0);
    }

    // The page is destroyed while its request is still on the way, and the late answer may then
    // neither touch it nor start anything.
    void anAnswerAfterLeavingDoesNothing()
    {
        auto state = page();
        QTRY_VERIFY(state->face().showKindSelector);
        state->pickKind(QStringLiteral("email"));
        state->toggleUseCode();
        state->setIdentifier(QStringLiteral("linxiao@example.com"));
        // Set after the index has loaded, so only the request for the code is slowed down.
        f->service->faults().delayMs = 200;
        state->sendVerificationCode();
        QVERIFY(state->busy());
        // Turns null when the object is destroyed, which shows that the verification state goes
        // together with its page.
        QPointer<LoginVerificationState> v = state->verification();
        state.reset();
        QVERIFY(!v);
        // Twice the service's delay, so the answer has come by the time the timers are counted.
        QTest::qWait(400);
        QCOMPARE(clock->pendingTimers(), 0); // no countdown started for a page that is gone
        // The service did issue a code, so the test does not pass merely because nothing was sent.
        QVERIFY(!f->auth().lastCode(QStringLiteral("login")).isEmpty());
    }

    void errorLines_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // A message from the service is shown word for word.
        QTest::newRow("service message") << "ACCOUNT_LOCKED" << "账号已锁定" << "账号已锁定";
        // With neither a message nor a known code, a general text is shown with the code attached,
        // so a user can still report it.
        QTest::newRow("unexpected code") << "ODD_FAILURE" << "" << "Something went wrong. Please try again.（ODD_FAILURE）";
        // A known client error has its own text, so its code is not shown.
        QTest::newRow("network") << "API_NETWORK_FAILED" << ""
                                 << "Can't reach the server. Check your connection and try again.";
    }
    void errorLines()
    {
        // errorText() takes an exception pointer, the form in which a failed request is caught.
        const auto error = std::make_exception_ptr(ApiException(FETCHED(QString, code), FETCHED(QString, message)));
        QCOMPARE(AuthPageState::errorText(error), FETCHED(QString, text));
    }

    // Removes one obstacle to signing up after another, in the order in which the page checks
    // them: terms, password rules, repeated password.
    void signUpNeedsTermsAndPolicy()
    {
        auto state = page(true);
        QTRY_VERIFY(state->policyLoaded());
        QCOMPARE(state->kind(), QStringLiteral("user_name"));
        // The policy has arrived, so only the terms still hold back submit.
        QVERIFY(!state->face().submitEnabled);
        state->setAgreed(true);
        QVERIFY(state->face().submitEnabled);
        QCOMPARE(state->face().passwordHelp, QStringLiteral("8–64 bytes; letters and digits"));
        state->setIdentifier(QStringLiteral("newcomer"));
        // The same entry in both fields, so only the password rules can object: it has a digit,
        // but no letter.
        state->setPassword(QStringLiteral("密码很安全1"));
        state->setPasswordConfirm(QStringLiteral("密码很安全1"));
        state->submit();
        QCOMPARE(state->passwordError(), QStringLiteral("Use 8–64 characters with both letters and digits"));
        state->setPassword(QStringLiteral("abcdefg1"));
        state->submit();
        // The password was changed and its repetition was not, so the error moves on to the second
        // field.
        QCOMPARE(state->confirmError(), QStringLiteral("The passwords do not match"));
        state->setPasswordConfirm(QStringLiteral("abcdefg1"));
        state->submit();
        QTRY_VERIFY(signedIn());
        const Json join = lastRequest(*f->service, QStringLiteral("session@qel_passport_session_join"))->body;
        QCOMPARE(jsonText(join["terms_version"]), QStringLiteral("2026.12")); // from the policy
    }

    // ---- verification step ------------------------------------------------------------

    void verificationStep()
    {
        // The service's time in seconds, which decides on expiry. It is separate from the fake
        // clock that drives the countdown and does not move with it.
        qint64 now = 1'800'000'000;
        QStringList sent;
        LoginVerificationState v(*clock, [&now] { return now; });
        // Records the codes in place of sending them, so the list shows exactly what would have
        // gone out.
        v.setActions([&sent](QString code) -> QCoro::Task<> {
            sent << code;
            co_return;
        }, {}, [] {});
        // Three methods with the phone already chosen, and an expiry 600 seconds after the service
        // time above.
        Json challenge = parseJson(QByteArray(R"({"challenge_id":"c","challenge_proof":"p","method":"phone",
            "methods":{"phone":"已登录的手机","totp":"认证器","sms":"138****8001"},"expires_at":1800000600})"));
        v.update(challenge, false, {}, std::nullopt, false);
        const QList<ChoiceValue> rows = v.methods();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value, QVariant(QStringLiteral("phone")));
        // The method named by the challenge is preselected although the user has picked nothing.
        QVERIFY(rows[0].selected && !rows[1].selected && !rows[2].selected);
        QCOMPARE(rows[2].label, QStringLiteral("SMS code"));
        QCOMPARE(rows[2].detail, QStringLiteral("138****8001"));
        // The service's text for the authenticator is not shown as a detail, while the masked
        // number of the SMS row is.
        QCOMPARE(rows[1].detail, QString());
        QVERIFY(v.hint().contains(QStringLiteral("an authenticator code also works")));
        QVERIFY(v.showRecoveryToggle());
        // For this method the badge starts at three minutes, not at the 600 seconds left until the
        // challenge expires.
        QCOMPARE(v.badgeText(), QStringLiteral("03:00"));
        clock->advance(std::chrono::seconds(151));
        // 180 seconds less 151 leaves 29, which already counts as urgent.
        QCOMPARE(v.badgeText(), QStringLiteral("00:29"));
        QVERIFY(v.badgeUrgent());

        v.setCode(QStringLiteral("123456")); // sent at once without a picture code
        QCOMPARE(sent, QStringList({"123456"}));
        v.toggleRecovery();
        v.setRecovery(QStringLiteral("0a1b-2c3d-4e5f-6a7b-8c9"));
        v.submit();
        // One digit short, so it is refused on the page; the comparison of the last sent code
        // below would notice a wrong one.
        QCOMPARE(v.errorLine(), QStringLiteral("Invalid recovery code"));
        v.setRecovery(QStringLiteral(" 0a1b-2c3d-4e5f-6a7b-8c9d "));
        v.submit();
        // Spaces at the ends are removed, the hyphens are sent along.
        QCOMPARE(sent.last(), QStringLiteral("0a1b-2c3d-4e5f-6a7b-8c9d"));
        QCOMPARE(v.errorLine(), QString());

        v.update(challenge, false, QStringLiteral("验证码错误"), 2, false);
        // An update with an error and a number of attempts joins the two into one line.
        QCOMPARE(v.errorLine(), QStringLiteral("验证码错误 · 2 attempts left"));

        // Service time: a challenge already past is expired at once.
        challenge["expires_at"] = now - 5;
        // The expiry is now five seconds in the past by the service's time, so the step is over as
        // soon as it is updated.
        v.update(challenge, false, {}, std::nullopt, false);
        QVERIFY(v.expired());
        QVERIFY(v.submitEnabled()); // "Sign in again"
        QCOMPARE(v.badgeText(), QStringLiteral("00:00"));

        // One method already chosen: no rows.
        challenge = parseJson(QByteArray(R"({"challenge_id":"c","challenge_proof":"p","method":"totp",
            "methods":{"totp":"认证器"},"expires_at":0})"));
        // An expiry of 0 means that none is known: no badge is shown and the step does not count
        // as expired, although 0 lies before the current time.
        v.update(challenge, false, {}, std::nullopt, false);
        // With a single method there is nothing to choose, so the rows are left out.
        QVERIFY(!v.showMethods());
        QVERIFY(!v.showBadge());
        QVERIFY(!v.expired());
    }
};

// A core application is enough: nothing is drawn in a window, and QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_sign_in.moc"
