// The pay password: the weak rule, the PIN entry and the pay sheet's wait; the page's steps,
// what it sends and where a refusal leads; the payment authorisation and its retry loop; the
// pay settings rows.
#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "core/time/clock.h"
#include "pages/wallet_page/pay_password_page_state.h"
#include "pages/wallet_page/pay_settings_page_state.h"
#include "support/test_support.h"
#include "ui/page_state.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"
#include "ui/wallet/pin_entry.h"
#include "wallet_rig.h"

#include <QSignalSpy>
#include <QTest>
#include <chrono>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::start;
using velmora::test::walletOp;
using Step = wallet::PayStep;

namespace {

// Feeds the digits one by one through add(), so the controller's own length limit applies, just as
// it does for single taps. Seven digits passed here leave six in the entry.
void type(PinController &pin, const QString &digits)
{
    for (const QChar c : digits)
        pin.add(QString(c));
}

// A page of its own for the payment loop.
class PayingPage : public PageState {
public:
    using PageState::PageState;
};

} // namespace

// One object runs all the tests, but init() builds a new rig for each test and for each data row,
// so stored passwords, request counts and queued prompt answers don't carry over. The clock does
// carry over, so tests may rely only on how far they advance it.
class TstPayPassword : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WalletRig> rig;
    // The page and sheet states get a pointer to this clock. As a member it outlives the states
    // the tests hold as locals, and their wait ends only when a test calls advance(), without real
    // sleeping.
    FakeClock clock;

    // Sets by hand what openPayPasswordPage() passes as the "mode" and "verified" properties. The
    // mode decides the first step: Set and Reset begin at Identity, Change begins at Old.
    std::unique_ptr<PayPasswordPageState> page(PayPasswordMode mode, bool verified = false)
    {
        auto state = std::make_unique<PayPasswordPageState>(rig->container);
        state->setClock(&clock);
        state->setMode(mode);
        state->setVerified(verified);
        return state;
    }
    // Types the six digits, lets the wait pass and waits for any call to end.
    void enter(PayPasswordPageState &state, const QString &digits)
    {
        // The digits alone do nothing yet: the step is taken after the wait, so a test that wants
        // to interrupt it calls type() and moves the clock itself.
        type(*state.pin(), digits);
        // 120 ms is exactly the wait: the pay sheet test sees nothing at 119 ms and the end at 120
        // ms. A smaller step here would leave the page on its old step.
        clock.advance(120ms);
        // Runs the event loop until the service has answered. It passes at once when the digits
        // were refused locally and no call began. On a timeout it leaves this helper and not the
        // calling test, whose next checks still run.
        QTRY_VERIFY(!state.busy());
    }

private slots:
    void init() { rig = std::make_unique<test::WalletRig>(); }
    void cleanup() { rig.reset(); }

    // Weak means that every step between neighbouring digits is the same 0, +1 or -1. 543210 goes
    // down by one throughout. 789012 and 901234 are not weak because 9 to 0 does not count as a
    // step up, 112233 mixes steps of 0 and 1, and 654320 breaks the run only at its last pair.
    void weakPasswords_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("weak");
        // The password also names the row, so a failure shows which one was judged wrongly.
        for (const char *pin : {"111111", "123456", "012345", "987654", "543210", "000000", "456789"})
            QTest::newRow(pin) << QString::fromLatin1(pin) << true;
        for (const char *pin : {"789012", "112233", "135790", "901234", "654320"})
            QTest::newRow(pin) << QString::fromLatin1(pin) << false;
    }
    void weakPasswords()
    {
        QFETCH(QString, pin);
        QFETCH(bool, weak);
        QCOMPARE(isWeakPayPassword(pin), weak);
    }

    void pinEntryTakesSixDigitsAndTheKeyboard()
    {
        PinController pin;
        QSignalSpy changed(&pin, &PinController::changed);
        // Deleting from an empty entry changes nothing and must stay silent, so listeners of
        // changed() hear only of real changes.
        pin.deleteLast();
        QCOMPARE(changed.count(), 0);
        // The seventh digit is dropped, it does not push out the first. Backspace then leaves
        // 12345 and the key 9 makes 123459.
        type(pin, QStringLiteral("1234567"));
        QCOMPARE(pin.text(), QStringLiteral("123456"));
        QVERIFY(pin.handleKey(Qt::Key_Backspace, QString()));
        QVERIFY(pin.handleKey(Qt::Key_9, QStringLiteral("9")));
        // False means that the entry did not take the key. Letters and Return leave the digits as
        // they are.
        QVERIFY(!pin.handleKey(Qt::Key_A, QStringLiteral("a")));
        QVERIFY(!pin.handleKey(Qt::Key_Return, QStringLiteral("\r")));
        QCOMPARE(pin.text(), QStringLiteral("123459"));
        QCOMPARE(pin.count(), 6);
    }

    void paySheetClosesWithTheDigitsAfterItsWait()
    {
        {
            PaySheetState sheet(QStringLiteral("红包"), QStringLiteral("¥10.00"), &clock);
            QSignalSpy finished(&sheet, &PaySheetState::finished);
            // Weak digits are not checked when paying.
            type(*sheet.pin(), QStringLiteral("111111"));
            // The two advances pin the boundary: at 119 ms the sheet is still open, one more
            // millisecond ends it.
            clock.advance(119ms);
            QCOMPARE(finished.count(), 0);
            clock.advance(1ms);
            QCOMPARE(finished.count(), 1);
            QCOMPARE(sheet.result(), std::optional<QString>(QStringLiteral("111111")));
            // The digits move into the result and the entry is emptied when the sheet finishes.
            QCOMPARE(sheet.pin()->count(), 0);
        }
        {
            PaySheetState sheet(QStringLiteral("红包"), std::nullopt, &clock);
            QSignalSpy finished(&sheet, &PaySheetState::finished);
            type(*sheet.pin(), QStringLiteral("246801"));
            // The deletion comes at half of the wait and cancels it. The 200 ms that follow would
            // be more than enough for a wait still running, yet no result appears.
            clock.advance(60ms);
            sheet.pin()->deleteLast();
            clock.advance(200ms);
            QCOMPARE(finished.count(), 0);
            QCOMPARE(sheet.result(), std::nullopt);
            // The same optional string carries either the digits or the word "forgot". Six digits
            // can't equal that word, so the caller can tell the two apart.
            sheet.forgot();
            QCOMPARE(sheet.result(), std::optional<QString>(QStringLiteral("forgot")));
        }
    }

    void setFlowChecksLocallyThenSends()
    {
        auto state = page(PayPasswordMode::Set);
        QCOMPARE(state->step(), Step::Identity);
        QCOMPARE(state->title(), QStringLiteral("设置支付密码"));
        // The login password is still empty here, so the page refuses by itself and stays on
        // Identity.
        state->identityNext();
        QCOMPARE(state->error(), QStringLiteral("请输入登录密码"));
        // Only spaces: passes here, and is sent as typed.
        state->setLoginPassword(QStringLiteral("   "));
        state->identityNext();
        QCOMPARE(state->step(), Step::Fresh);
        QCOMPARE(state->note(), QStringLiteral("不能使用重复或连续的数字，如 111111、123456"));

        enter(*state, QStringLiteral("123456"));
        QCOMPARE(state->step(), Step::Fresh);
        QCOMPARE(state->error(), QStringLiteral("不能使用重复或连续的数字，如 111111、123456"));
        // An accepted first entry leads to Again. The differing 135791 then throws both away and
        // leads back to Fresh, so the new password has to be typed twice more.
        enter(*state, QStringLiteral("135790"));
        QCOMPARE(state->step(), Step::Again);
        enter(*state, QStringLiteral("135791"));
        QCOMPARE(state->step(), Step::Fresh);
        QCOMPARE(state->error(), QStringLiteral("两次输入的支付密码不一致"));
        enter(*state, QStringLiteral("135790"));
        enter(*state, QStringLiteral("135790"));
        // Six entries were made by now, but the weak one and the mismatch were settled on the
        // page. Only the matching pair produced a request.
        QCOMPARE(rig->calls(walletOp("password")), 1);
        QVERIFY(rig->requests(walletOp("password")).front().body ==
                (Json{{"login_password", "   "}, {"pay_password", "135790"}}));
        // The service refused the login password, so the page returns to the step where it can be
        // corrected. The typed text stays, the pay password digits are cleared.
        QCOMPARE(state->step(), Step::Identity);
        QCOMPARE(state->error(), QStringLiteral("登录密码不正确"));
        QCOMPARE(state->loginPassword(), QStringLiteral("   "));
        QCOMPARE(state->pin()->count(), 0);

        QSignalSpy closed(state.get(), &PayPasswordPageState::closeRequested);
        state->setLoginPassword(QString::fromLatin1(test::WalletRig::kLoginPassword));
        state->identityNext();
        enter(*state, QStringLiteral("135790"));
        enter(*state, QStringLiteral("135790"));
        QCOMPARE(closed.count(), 1);
        // The signal's argument is the page's result: true tells the opener that a password was
        // saved.
        QCOMPARE(closed.front().front().toBool(), true);
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("支付密码已保存"));
        QCOMPARE(rig->wallet().payPassword, std::optional<QString>(QStringLiteral("135790")));
    }

    void aBackspaceWithinTheWaitSendsNothing()
    {
        rig->wallet().payPassword = QStringLiteral("135790");
        auto state = page(PayPasswordMode::Change);
        QCOMPARE(state->step(), Step::Old);
        type(*state->pin(), QStringLiteral("135790"));
        // 50 ms is inside the 120 ms wait. With one digit gone the entry is incomplete, and the
        // 500 ms after it must not bring the wait back.
        clock.advance(50ms);
        state->pin()->deleteLast();
        clock.advance(500ms);
        // The fake clock does not run the event loop. This real pause gives a wrongly started call
        // time to reach the fake, otherwise the count of 0 could pass too early.
        QTest::qWait(50);
        QCOMPARE(rig->calls(walletOp("password_verify")), 0);
        QCOMPARE(state->step(), Step::Old);
    }

    void changeFlowAndWhereRefusalsLead()
    {
        rig->wallet().payPassword = QStringLiteral("135790");
        auto state = page(PayPasswordMode::Change);
        // The current password is checked by the service before a new one is asked for. A wrong
        // one keeps the page on Old with the error shown.
        enter(*state, QStringLiteral("999990"));
        QCOMPARE(state->step(), Step::Old);
        QCOMPARE(state->error(), QStringLiteral("支付密码不正确"));
        enter(*state, QStringLiteral("135790"));
        QCOMPARE(state->step(), Step::Fresh);
        // The new password is compared with the one accepted on the Old step, so this refusal
        // comes from the page.
        enter(*state, QStringLiteral("135790"));
        QCOMPARE(state->error(), QStringLiteral("新密码不能与原密码相同"));

        // The service refuses the change: by its code back to the current or the new one.
        struct Case {
            const char *code;
            Step step;
        };
        for (const Case &c : {Case{"PAY_PASSWORD_EXPIRED", Step::Old}, Case{"PAY_LIMITED", Step::Fresh}}) {
            // The case is captured by value because the handler stays registered after the loop's
            // list is gone. The second registration replaces the first.
            rig->service.on(walletOp("password_change"), [c](const fake::FakeRequest &) -> Json {
                throw fake::FakeError(QString::fromLatin1(c.code), QStringLiteral("不行"), 400);
            });
            // The first case begins with the current password already accepted. Its refusal leads
            // back to Old, so the second case has to enter 135790 again before the new password.
            if (state->step() == Step::Old)
                enter(*state, QStringLiteral("135790"));
            enter(*state, QStringLiteral("246813"));
            enter(*state, QStringLiteral("246813"));
            QCOMPARE(state->step(), c.step);
            QCOMPARE(state->error(), QStringLiteral("不行"));
        }
        // The old password is kept from its own step and sent again together with the new one.
        QVERIFY(rig->requests(walletOp("password_change")).back().body ==
                (Json{{"old_password", "135790"}, {"pay_password", "246813"}}));
    }

    void resetAsksTheIdentityNumberOfVerifiedUsers()
    {
        rig->wallet().payPassword = QStringLiteral("135790");
        {
            auto state = page(PayPasswordMode::Reset, false);
            QVERIFY(!state->asksIdentityNumber());
            state->setLoginPassword(QString::fromLatin1(test::WalletRig::kLoginPassword));
            state->identityNext();
            enter(*state, QStringLiteral("246813"));
            enter(*state, QStringLiteral("246813"));
            // The fallback 1 shows up if the key is missing, so this proves that "id_number" is
            // sent, as an empty string, for a user who is not verified.
            QVERIFY(rig->requests(walletOp("password_reset")).back().body.value("id_number", Json(1)) ==
                    Json(""));
        }
        rig->wallet().verify = {{"state", "approved"}, {"real_name", "陈婉清"}, {"note", ""}};
        rig->wallet().idNumber = QStringLiteral("11010519491231002X");
        auto state = page(PayPasswordMode::Reset, true);
        QVERIFY(state->asksIdentityNumber());
        QVERIFY(state->prompt().contains(QStringLiteral("身份证号")));
        state->setLoginPassword(QString::fromLatin1(test::WalletRig::kLoginPassword));
        // 17 characters: one short, so the page refuses it before any request.
        state->setIdNumber(QStringLiteral("11010519491231002"));
        state->identityNext();
        QCOMPARE(state->step(), Step::Identity);
        QCOMPARE(state->error(), QStringLiteral("请输入 18 位身份证号"));
        // The setter keeps 18 characters and drops the "-9". The small x stays as typed in the
        // field and becomes a capital X only in the request, which is the form the fake has
        // stored.
        state->setIdNumber(QStringLiteral("11010519491231002x-9"));
        QCOMPARE(state->idNumber(), QStringLiteral("11010519491231002x"));
        state->identityNext();
        enter(*state, QStringLiteral("975310"));
        enter(*state, QStringLiteral("975310"));
        QCOMPARE(jsonText(rig->requests(walletOp("password_reset")).back().body.value("id_number", Json())),
                 QStringLiteral("11010519491231002X"));
        QCOMPARE(rig->wallet().payPassword, std::optional<QString>(QStringLiteral("975310")));
    }

    void openingWaitsForTheOverview()
    {
        QObject owner;
        const ViewContext context = ViewContext::of(rig->container, &owner);
        // An overview that cannot load: a toast, no page.
        rig->service.on(walletOp("overview"), [](const fake::FakeRequest &) -> Json {
            throw fake::FakeError(QStringLiteral("WALLET_CLOSED"), QStringLiteral("钱包暂不可用"), 400);
        });
        // Refused gets false as its value rather than staying empty: the opening finished, but
        // without success.
        auto refused = start(openPayPasswordPage(context, rig->container, PayPasswordMode::Set));
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->value, std::optional<bool>(false));
        QVERIFY(rig->navigator->pushed.empty());
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("钱包暂不可用"));

        // Not loaded yet: the page still learns that the user is verified.
        fake::registerErrandHandlers(rig->service);
        rig->wallet().verify = {{"state", "approved"}, {"real_name", "陈婉清"}, {"note", ""}};
        // Drops the failed overview so that the next opening asks the service again, now with the
        // normal handlers back in place.
        rig->container.invalidate(walletProvider);
        auto opened = start(openPayPasswordPage(context, rig->container, PayPasswordMode::Reset));
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(1));
        const PageRequest &pushed = rig->navigator->pushed.front();
        QCOMPARE(pushed.properties.value(QStringLiteral("verified")).toBool(), true);
        QCOMPARE(pushed.properties.value(QStringLiteral("mode")).toInt(), int(PayPasswordMode::Reset));
        // Counted before the page closes, so the reload that follows a success shows as exactly
        // one more call.
        const int overviews = rig->calls(walletOp("overview"));
        rig->navigator->popWith(true);
        QTRY_VERIFY(opened->done);
        QCOMPARE(opened->value, std::optional<bool>(true));
        // A success reloads the wallet.
        QTRY_COMPARE(rig->calls(walletOp("overview")), overviews + 1);
    }

    void proofAndTheForgotButton()
    {
        QVERIFY(PayProof(QStringLiteral("135790")).toJson() == (Json{{"pay_password", "135790"}}));
        QObject owner;
        const ViewContext context = ViewContext::of(rig->container, &owner);
        // The answer is queued before the request starts, because the fake sheet answers from that
        // queue.
        rig->prompts->answerPaySheet(QStringLiteral("forgot"));
        auto asked =
            start(requestPayProof(context, rig->container, QStringLiteral("¥5.00"), QStringLiteral("红包")));
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(1));
        QCOMPARE(rig->prompts->paySheets.front().amount, std::optional<QString>(QStringLiteral("¥5.00")));
        QCOMPARE(rig->navigator->pushed.front().properties.value(QStringLiteral("mode")).toInt(),
                 int(PayPasswordMode::Reset));
        // Even a successful reset starts the payment again from the beginning.
        rig->navigator->popWith(true);
        QTRY_VERIFY(asked->done);
        // The outer optional is filled when the task ends, the inner one is the proof. An empty
        // inner value tells the caller not to pay.
        QVERIFY(!asked->value->has_value());
    }

    void refusedPasswordsInThePaymentLoop()
    {
        PayingPage paying(rig->container);
        std::vector<std::pair<QString, Json>> sent;
        // One answer for each expected send: a wrong password, a refused fingerprint, then nullptr
        // for success.
        std::vector<const char *> answers{"PAY_PASSWORD_INVALID", "PAY_BIOMETRIC_INVALID", nullptr};
        PaySend send = [&sent, &answers](QString key, Json proof) -> QCoro::Task<> {
            sent.emplace_back(key, proof);
            // This attempt is already in the list, so size minus one is its own index: the first
            // send reads answer 0.
            const char *code = answers[sent.size() - 1];
            if (code)
                throw ApiException(QString::fromLatin1(code), QStringLiteral("支付密码不正确"), 400);
            co_return;
        };
        rig->prompts->answerPaySheet(QStringLiteral("111111"));
        // One press is enough for three sheets. Only the wrong password shows a dialog with a
        // retry button, the refused fingerprint leads to a toast and straight to the next sheet.
        rig->prompts->press(QStringLiteral("重试"));
        rig->prompts->answerPaySheet(QStringLiteral("222222"));
        rig->prompts->answerPaySheet(QStringLiteral("333333"));
        auto paid = start(payWithProof(
            paying, Payment{QStringLiteral("k1"), QStringLiteral("¥1.00"), QStringLiteral("t")}, send));
        QTRY_VERIFY(paid->done);
        QCOMPARE(paid->value, std::optional<bool>(true));
        QCOMPARE(sent.size(), size_t(3));
        // The attempts belong to one payment, so the key stays the same while the proof changes
        // with each sheet.
        for (const auto &[key, proof] : sent)
            QCOMPARE(key, QStringLiteral("k1"));
        QVERIFY(sent[2].second == (Json{{"pay_password", "333333"}}));
        QCOMPARE(rig->prompts->dialogs.front().title, QStringLiteral("支付密码不正确"));
        // Both refusals carry the same message from the service. The code decides that this one
        // becomes a toast with its own text.
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("指纹支付已失效，请输入支付密码"));

        // Locked: "忘记密码" and "确定"; "确定" stops.
        answers = {"PAY_PASSWORD_LOCKED"};
        // The send function picks its answer by the length of this list, so it has to be emptied
        // together with the change of answers.
        sent.clear();
        rig->prompts->answerPaySheet(QStringLiteral("444444"));
        rig->prompts->press(QStringLiteral("确定"));
        auto locked =
            start(payWithProof(paying, Payment{QStringLiteral("k2"), {}, QStringLiteral("t")}, send));
        QTRY_VERIFY(locked->done);
        QCOMPARE(locked->value, std::optional<bool>(false));
        // The list still holds the dialog of the first payment, so the locked one is the last.
        const DialogRequest &dialog = rig->prompts->dialogs.back();
        QCOMPARE(dialog.actions.size(), size_t(2));
        QCOMPARE(dialog.actions[0].label, QStringLiteral("忘记密码"));
        QCOMPARE(dialog.actions[1].label, QStringLiteral("确定"));
        QCOMPARE(sent.size(), size_t(1));
    }

    void settingsRowsWaitForTheOverview()
    {
        rig->wallet().payPassword = QStringLiteral("135790");
        PaySettingsPageState state(rig->container);
        // The overview's answer needs the event loop, which has not run yet, so the first face is
        // Loading.
        QCOMPARE(state.face().kind, AsyncFace::Loading);
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        QVERIFY(state.hasPayPassword());

        // A new pay password shows the other rows once the overview reloads.
        rig->wallet().payPassword.reset();
        // The fake now holds no password, but the state learns of it only through this reload.
        // Afterwards the face is Data again.
        refreshWallet(rig->container);
        QTRY_VERIFY(!state.hasPayPassword());
        QCOMPARE(state.face().kind, AsyncFace::Data);
    }
};

// Makes main() with the application object and runs the private slots. The .moc include below is
// needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstPayPassword)
#include "tst_pay_password.moc"
