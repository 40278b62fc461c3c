/*
 * Tests the login password, secure contact, security events and authenticator pages through their
 * state objects, against a fake service. Rig holds the signed-in container, the account and the
 * scripted prompts and navigator; its verifyWith plays the part of the verification page that a
 * flow pushes and waits for. Tests start an action, verify if asked, wait until the page is no
 * longer busy, and then compare the request log with the account's stored state. The authenticator
 * test computes its one-time codes with the base32 and TOTP functions defined here, independently
 * of the application's code.
 */
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "data/repository.h"
#include "fake_auth.h"
#include "fake_security.h"
#include "l10n/app_locale.h"
#include "pages/account_security_page/login_password_page_state.h"
#include "pages/account_security_page/mfa_page_state.h"
#include "pages/account_security_page/secure_contact_page_state.h"
#include "pages/account_security_page/security_events_page_state.h"
#include "state/account_security.h"
#include "state/session.h"
#include "support/signed_in_api.h"
#include "support/test_support.h"
#include "ui/reauthenticate.h"
#include "ui/support/scripted_ui.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace velmora;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;

namespace {

// Loads straight into a signed-in user, whose id 7 matches the account and the API in Rig.
class SignedInSession : public SessionController {
public:
    int expiredCalls = 0;
    QCoro::Task<SessionState> build(Ref) override
    {
        co_return Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
    }
};

// The signed-in user 7 of a fake service, its pages' container with scripted prompts and a
// scripted navigator that records each pushed page.
struct Rig {
    test::SignedInApi api{QStringLiteral("7")};
    std::shared_ptr<Repository> repository = std::make_shared<Repository>(api.api);
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    // Declared last, so it is destroyed before the service, repository and scripted objects handed
    // to it.
    ProviderContainer container;

    explicit Rig(bool authenticator = false)
    {
        fake::FakeAuthAccount account;
        account.userId = QStringLiteral("7");
        account.password = QStringLiteral("secret123");
        account.email = QStringLiteral("lin@example.com");
        account.authenticator = authenticator;
        // Stored without a dash, while the tests type "abcd-1234", so a match also depends on the
        // dash being ignored.
        account.recoveryCodes = {QStringLiteral("abcd1234"), QStringLiteral("efgh5678")};
        fake::fakeAuth(api.service).accounts.push_back(account);
        container.overrideWithValue(repositoryProvider, repository);
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container.overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container.overrideWith(sessionProvider, [] { return std::make_shared<SignedInSession>(); });
        (void)container.read(sessionProvider);
        // The page states expect a signed-in user from the start, so construction ends after the
        // session has loaded.
        QTRY_VERIFY(container.read(sessionProvider).valueOrNull() != nullptr);
    }
    ~Rig() { container.dispose(); }

    fake::FakeSecurity &security() { return fake::fakeSecurity(api.service); }
    // Refers to the account added by the constructor, inside the fake itself, so tests see what
    // the service changed.
    fake::FakeAuthAccount &account() { return fake::fakeAuth(api.service).accounts.back(); }
    // Counts exact matches: "email" does not include calls of "email_codes". Each comparison adds
    // 0 or 1.
    int calls(const QString &action) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : api.service.log())
            n += r.operation == QStringLiteral("security@qel_passport_security_") + action;
        return n;
    }
    // Returns copies of the matching requests, oldest first, so back() is the latest. The list is
    // empty if there was no such call, and callers check the count first.
    std::vector<fake::FakeRequest> requests(const QString &action) const
    {
        std::vector<fake::FakeRequest> out;
        for (const fake::FakeRequest &r : api.service.log())
            if (r.operation == QStringLiteral("security@qel_passport_security_") + action)
                out.push_back(r);
        return out;
    }
    // The verification page the flow pushed last.
    ReauthenticatePageState *reauthentication()
    {
        if (navigator->pushed.empty())
            return nullptr;
        return qobject_cast<ReauthenticatePageState *>(
            navigator->pushed.back().properties.value(QStringLiteral("flow")).value<QObject *>());
    }
    // Types the password on the verification page and waits for its answer.
    bool verifyWith(const QString &password, const QString &code = {})
    {
        // The page is deleted once the navigator pops it, and this pointer then turns null instead
        // of dangling.
        QPointer<ReauthenticatePageState> page = reauthentication();
        if (!page)
            return false;
        // The page first loads how the user can verify; typing starts after that has ended,
        // whether in data or an error.
        if (!QTest::qWaitFor([page] { return page->face().kind != AsyncFace::Loading; }, 5000))
            return false;
        bool verified = false;
        // The page pops with true once verified, as ReauthenticatePage does: later, as a
        // navigator does, and the page goes with it.
        const QMetaObject::Connection connection =
            QObject::connect(page, &ReauthenticatePageState::verified, page, [this, &verified] {
                verified = true;
                // Popping inside the signal could destroy the page while it is still emitting, so
                // the pop waits for the next turn. The timer holds its own reference to the
                // navigator.
                QTimer::singleShot(0, [navigator = navigator] { navigator->popWith(true); });
            });
        page->setPassword(password);
        page->setCode(code);
        page->submit();
        (void)QTest::qWaitFor([page] { return !page || !page->busy(); }, 5000);
        // The handler refers to a local variable, and after a wrong password the page lives on for
        // another try, so the connection must end with this call.
        QObject::disconnect(connection);
        // Waits until the page is really gone, so the caller sees the flow that continues after
        // it. The result is true just when the password was accepted.
        if (verified)
            (void)QTest::qWaitFor([page] { return !page; }, 5000);
        return verified;
    }
};

// RFC 4648 base32 without padding, as authenticator keys are written.
QByteArray base32Decode(const QString &text)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    // May overflow without harm: older bits are shifted out at the top, and at most the lowest 12
    // are still needed.
    quint32 buffer = 0;
    int bits = 0;
    for (QChar c : text.toUpper()) {
        // Characters outside the alphabet, such as spaces or padding, are skipped rather than
        // treated as errors.
        const int v = alphabet.indexOf(char(c.toLatin1()));
        if (v < 0)
            continue;
        buffer = (buffer << 5) | quint32(v);
        bits += 5;
        // A byte is taken from the top of the pending bits as soon as eight are there. "MY" gives
        // 12 and 24, ten bits 0110011000; the first eight are 0x66, the letter f, and two bits
        // remain.
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // Fewer than eight bits can be left over; they are padding of the encoding and are dropped.
    return out;
}

// RFC 6238: HMAC-SHA-1 of the 30-second step, dynamically truncated to six digits.
QString totpCode(const QString &secret, qint64 unixTime)
{
    // Integer division makes the code constant within a step: times 30 to 59 give step 1, and 60
    // starts step 2.
    const quint64 step = quint64(unixTime / 30);
    QByteArray counter(8, '\0');
    // The hash input is the step as eight bytes, most significant first, so step 1 is seven zero
    // bytes followed by 1.
    qToBigEndian(step, counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, base32Decode(secret), QCryptographicHash::Sha1);
    // The low four bits of the last byte give 0 to 15, so the four bytes read from there end at
    // index 18 at most, inside the 20-byte hash.
    const int offset = mac.back() & 0x0f;
    // The casts to uchar prevent sign extension of bytes above 0x7f, and the mask clears the top
    // bit, which leaves a 31-bit number.
    const quint32 binary = (quint32(uchar(mac[offset]) & 0x7f) << 24) | (quint32(uchar(mac[offset + 1])) << 16) |
                           (quint32(uchar(mac[offset + 2])) << 8) | quint32(uchar(mac[offset + 3]));
    // Leading zeros are part of the code: a remainder of 81804 must be written as "081804".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace

class TestAccountSecurityPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tests compare Chinese messages, such as the wrong-password text, so the language must
    // not depend on the machine.
    void initTestCase() { AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")}); }

    // OK pressed twice asks once; wrong passwords reuse one proof; the change then ends
    // every session, this one included.
    void passwordChange()
    {
        Rig rig;
        LoginPasswordPageState page(rig.container);
        page.setNewPassword(QStringLiteral("better2026"));
        page.setConfirmation(QStringLiteral("better2026"));
        page.save();
        // The first save is still waiting for the verification page, so this one must not push
        // another.
        page.save();
        QCOMPARE(int(rig.navigator->pushed.size()), 1);
        ReauthenticatePageState *verification = rig.reauthentication();
        QVERIFY(verification);

        QVERIFY(!rig.verifyWith(QStringLiteral("wrong-1")));
        QCOMPARE(verification->passwordError(), QStringLiteral("登录密码不正确"));
        const SecurityProof *proof = verification->proof();
        QVERIFY(proof);
        // Copied now, so that the comparison after the second attempt is against the value of the
        // first.
        const QString operation = proof->operationId();
        QVERIFY(!rig.verifyWith(QStringLiteral("wrong-2")));
        // A rejected password leaves the same proof object with the same operation id; a fresh
        // proof for each try would fail here.
        QCOMPARE(verification->proof(), proof);
        QCOMPARE(proof->operationId(), operation);

        QVERIFY(rig.verifyWith(QStringLiteral("secret123")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.calls(QStringLiteral("password")), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 5000);
        // Two wrong passwords and the right one make three verifications, but a single password
        // change.
        QCOMPARE(rig.calls(QStringLiteral("verify")), 3);
        QCOMPARE(rig.account().password, QStringLiteral("better2026"));
        QCOMPARE(rig.navigator->poppedToRoot, 1);
        QTRY_VERIFY(rig.container.notifier(sessionProvider)->expired());
        // After success neither the typed passwords nor the used proof may stay in the page state.
        QVERIFY(page.newPassword().isEmpty() && page.confirmation().isEmpty());
        QVERIFY(!page.proof());
    }

    // A mismatch is caught before anything is asked.
    void passwordMismatchAsksNothing()
    {
        Rig rig;
        LoginPasswordPageState page(rig.container);
        page.setNewPassword(QStringLiteral("better2026"));
        page.setConfirmation(QStringLiteral("better2027"));
        page.save();
        // No waiting is needed before this check: the comparison of the two fields happens inside
        // save itself.
        QVERIFY(rig.navigator->pushed.empty());
        QCOMPARE(rig.prompts->toasts.size(), 1);
    }

    // The forgotten-password code: the same answer and toast for a known and an unknown
    // contact.
    void forgotCodeRevealsNothing()
    {
        QStringList toasts;
        // Each contact gets a new Rig, so the counts start at zero. The first address belongs to
        // the account and the second to nobody.
        for (const QString &contact : {QStringLiteral("lin@example.com"), QStringLiteral("nobody@example.com")}) {
            Rig rig;
            LoginPasswordPageState page(rig.container);
            page.setForgot(true);
            page.setContact(contact);
            page.send();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 5000);
            QCOMPARE(rig.calls(QStringLiteral("forgot_code")), 1);
            QCOMPARE(rig.prompts->toasts.size(), 1);
            toasts << rig.prompts->toasts.front();
        }
        // Equal texts keep the page from telling a user whether a contact is registered.
        QCOMPARE(toasts[0], toasts[1]);
    }

    // A contact edited after Send leaves OK off until it is verified again; with an
    // authenticator linked the old contact's code goes as the empty text.
    void contactEditedAfterSend()
    {
        Rig rig(true);
        SecureContactPageState page(rig.container);
        page.setMobile(false);
        QTRY_VERIFY_WITH_TIMEOUT(page.face().kind == AsyncFace::Data, 5000);
        // With an authenticator linked, the verification covers what the code to the old contact
        // would prove, so that field is hidden.
        QVERIFY(!page.showsOldCode());
        page.setContact(QStringLiteral("new@example.com"));
        page.send();
        QVERIFY(rig.reauthentication());
        // An authenticator is linked: a recovery code goes with the password.
        QVERIFY(rig.verifyWith(QStringLiteral("secret123"), QStringLiteral("abcd-1234")));
        // After the verification the page still has to send the codes, so the test waits for a
        // sign of that before it waits for the page to be idle.
        QTRY_VERIFY_WITH_TIMEOUT(page.okEnabled() || rig.calls(QStringLiteral("email_codes")) > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 5000);
        QVERIFY(page.okEnabled());

        page.setContact(QStringLiteral("other@example.com"));
        QVERIFY(!page.okEnabled());
        // Calling save directly shows that the state object itself refuses, and not merely the
        // disabled button.
        page.save();
        QCOMPARE(rig.calls(QStringLiteral("email")), 0);

        page.setContact(QStringLiteral("new@example.com"));
        QVERIFY(!page.okEnabled()); // the proof went with the edit
        page.send();
        // The navigator's list keeps pages that were closed, so 2 means a second verification was
        // asked for.
        QCOMPARE(int(rig.navigator->pushed.size()), 2);
        // Uses the other recovery code, as the first one went into the earlier verification.
        QVERIFY(rig.verifyWith(QStringLiteral("secret123"), QStringLiteral("efgh-5678")));
        QTRY_VERIFY_WITH_TIMEOUT(page.okEnabled(), 5000);
        page.setNewCode(QStringLiteral("000000"));
        page.setOldCode(QStringLiteral("999999")); // hidden, never sent
        page.save();
        QTRY_COMPARE_WITH_TIMEOUT(rig.calls(QStringLiteral("email")), 1, 5000);
        const fake::FakeRequest sent = rig.requests(QStringLiteral("email")).back();
        // The default "absent" tells a missing key from an empty one: the key must be sent, with
        // the empty text as its value.
        QCOMPARE(QString::fromStdString(sent.body.value("old_code", std::string("absent"))), QString());
    }

    // A failed second page keeps the first page's rows and its cursor for the retry.
    void eventsKeepPageOneWhenPageTwoFails()
    {
        Rig rig;
        // Three events with two to a page leave exactly one for the second page.
        rig.security().eventsPageSize = 2;
        for (int i = 0; i < 3; ++i)
            rig.security().addEvent(QStringLiteral("7"), QStringLiteral("password"), 1700000000 + i);
        SecurityEventsPageState page(rig.container);
        QTRY_VERIFY_WITH_TIMEOUT(page.events()->rowCount() == 2 && !page.busy(), 5000);
        // The cursor for the next page, kept to show that the failure does not move it and that
        // the retry sends it.
        const std::optional<qint64> cursor = page.nextBefore();
        QVERIFY(cursor.has_value());
        QVERIFY(page.showsMore());

        // Replaces the working handler, so the next page fails although the first one loaded.
        rig.api.service.on(QStringLiteral("security@qel_passport_security_events"),
                           [](const fake::FakeRequest &) -> Json {
                               throw fake::FakeError(QStringLiteral("SERVER_BUSY"), QStringLiteral("稍后再试"), 500);
                           });
        page.load();
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 5000);
        QVERIFY(page.failed());
        QCOMPARE(page.events()->rowCount(), 2);
        QCOMPARE(page.nextBefore(), cursor);

        // Registering the fake's handlers again puts the normal answer back in place of the
        // failing one.
        fake::registerSecurityHandlers(rig.api.service);
        page.load();
        QTRY_VERIFY_WITH_TIMEOUT(page.events()->rowCount() == 3 && !page.busy(), 5000);
        QVERIFY(!page.failed());
        QVERIFY(!page.showsMore());
        // The last request must carry the old cursor. Together with the three rows this shows that
        // the retry continued instead of starting over.
        const QString query = QString::fromStdString(rig.requests(QStringLiteral("events")).back().query.dump());
        QVERIFY2(query.contains(QString::number(*cursor)), qPrintable(query));
    }

    // End to end: the key the service prepares yields the code (RFC 6238) that links the
    // authenticator, then the recovery codes are shown once and the key leaves the page.
    void bindsAnAuthenticator()
    {
        Rig rig;
        auto proof = std::make_shared<SecurityProof>(QStringLiteral("mfa_setup"));
        // The page receives a proof that is already verified, so no verification page takes part
        // here. The account has no authenticator yet, hence the empty code.
        test::runTask(proof->verify(*rig.repository, QStringLiteral("secret123"), QString()));
        // Created without a parent and deleted at the end of the test; closeRequested is only a
        // signal and does not delete it.
        QPointer<MfaSetupPageState> page = new MfaSetupPageState(rig.container, proof);
        QTRY_VERIFY_WITH_TIMEOUT(page->face().kind != AsyncFace::Loading, 5000);
        QCOMPARE(page->face().kind, AsyncFace::Data);
        QVERIFY(page->uri().startsWith(QLatin1String("otpauth://totp/")));
        QVERIFY(!page->secret().isEmpty());
        bool closed = false;
        connect(page.data(), &MfaSetupPageState::closeRequested, this, [&closed] { closed = true; });

        // The wrong code must really be wrong: in the rare step whose valid code is 000000, the
        // test uses 111111 instead.
        page->setCode(QStringLiteral("000000") == totpCode(page->secret(), QDateTime::currentSecsSinceEpoch())
                          ? QStringLiteral("111111")
                          : QStringLiteral("000000"));
        page->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 5000);
        // A rejected code must leave the account unlinked and show no recovery codes.
        QVERIFY(!rig.account().authenticator);
        QVERIFY(rig.prompts->dialogs.empty());

        // Computed right before confirming, as a code belongs to a 30-second step.
        page->setCode(totpCode(page->secret(), QDateTime::currentSecsSinceEpoch()));
        page->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.prompts->dialogs.empty(), 5000);
        QVERIFY(rig.account().authenticator);
        // The recovery codes are shown once, so the dialog must not close by accident, and its
        // text must be selectable for copying.
        QVERIFY(!rig.prompts->dialogs.front().dismissible);
        QVERIFY(!rig.prompts->dialogs.front().selectableText.isEmpty());
        // Here the dialog is already open, and the answer releases the flow, which then asks for
        // the page to be closed.
        rig.prompts->confirm();
        QTRY_VERIFY(closed);
        QVERIFY(page->secret().isEmpty() && page->code().isEmpty());
        delete page.data();
    }
};

QTEST_MAIN(TestAccountSecurityPages)
#include "tst_account_security_pages.moc"
