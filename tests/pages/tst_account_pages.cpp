/*
 * Drives the state objects behind the account pages against a fake service, along with the plain
 * functions that turn JSON into rows, texts and dialog faces. A flow test builds a Rig, scripts
 * the answers to dialogs, calls the page state as its QML would, and then inspects the request
 * log, the recorded dialogs and the pushed pages. The work runs in coroutines on the event loop,
 * so results are awaited with the QTRY macros, and a short fixed wait is used where the point is
 * that nothing happens. The last test replaces the Rig with a container of its own, because it
 * needs a session that is still loading.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "data/repository.h"
#include "fake_auth.h"
#include "design/design_qml.h"
#include "kestrio_ui/kit_qml.h"
#include "pages/pages_qml.h"
#include "router/app_routes.h"
#include "fake_qr_login.h"
#include "fake_security.h"
#include "l10n/app_locale.h"
#include "pages/account_deletion_page/account_deletion_page_state.h"
#include "pages/account_deletion_page/account_deletion_rules.h"
#include "pages/authorized_apps_page/authorized_apps_page_state.h"
#include "pages/authorized_apps_page/authorized_apps_rules.h"
#include "pages/desktop_login_layer/desktop_login_rules.h"
#include "pages/devices_page/devices_page_state.h"
#include "pages/devices_page/devices_rules.h"
#include "pages/external_authorization_layer/external_authorization_layer_state.h"
#include "pages/qr_login_page/qr_login_page_state.h"
#include "platform/incoming_shares.h"
#include "state/account_security.h"
#include "state/desktop_login.h"
#include "state/session.h"
#include "support/signed_in_api.h"
#include "support/test_support.h"
#include "ui/reauthenticate.h"
#include "ui/support/scripted_ui.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <qcoro/qcorotimer.h>

using namespace velmora;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;

namespace {

// A session whose own load ends at once with nobody signed in; Rig then puts its user in through
// setData.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override { co_return std::nullopt; }
};

// A session that stays loading until the test sets it. Its load waits on the gate, which the
// test opens before it ends: a load left suspended would keep its frame past the test.
class LoadingSession : public SessionController {
public:
    explicit LoadingSession(std::shared_ptr<test::Answers<bool>> gate) : m_gate(std::move(gate)) {}
    QCoro::Task<SessionState> build(Ref) override
    {
        // The coroutine keeps its own reference to the gate in its frame, so the gate stays valid
        // while the load is suspended even if the session object goes away first.
        const std::shared_ptr<test::Answers<bool>> gate = m_gate;
        (void)co_await gate->next();
        co_return std::nullopt;
    }

private:
    // Shared with the test, which opens the gate through its own pointer.
    std::shared_ptr<test::Answers<bool>> m_gate;
};

// A container signed in to the fake service as user 7 (login password "secret123"), with
// scripted prompts and navigator.
struct Rig {
    // Members are destroyed in reverse order, so the service declared first outlives the container
    // that refers to it.
    test::SignedInApi api{QStringLiteral("7")};
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedNavigator> navigator = std::make_shared<ScriptedNavigator>();
    ProviderContainer container;

    Rig()
    {
        fake::FakeAuthAccount account;
        account.userId = QStringLiteral("7");
        account.password = QStringLiteral("secret123");
        // Identity checks compare the typed password with this account, so its id must match the
        // user that the API is signed in as.
        fake::fakeAuth(api.service).accounts.push_back(account);
        container.overrideWithValue(apiClientProvider, api.api);
        // The pointers are converted to the interface type that the provider holds, while the Rig
        // keeps the scripted type to reach its recordings.
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container.overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container.overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container.overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // The session is read first, so that its empty result is in place before setData replaces
        // it with the signed-in user.
        container.read(sessionProvider);
        container.notifier(sessionProvider)->setData(
            Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false});
    }
    // Disposes the container explicitly while the service, prompts and navigator it was given are
    // still alive.
    ~Rig() { container.dispose(); }
    // Lists the logged operations that start with the prefix, in the order they were sent and with
    // the prefix removed. With "session@qel_passport_session_" the entry for revoking a device
    // becomes "revoke_device". Repeated calls stay in the list, so tests can compare whole
    // sequences.
    QStringList operations(const QString &prefix) const
    {
        QStringList out;
        for (const fake::FakeRequest &r : api.service.log())
            if (r.operation.startsWith(prefix))
                out << r.operation.mid(prefix.size());
        return out;
    }
    // Verifies on the identity page pushed last and closes it with the proof.
    void verifyPushedPage()
    {
        // The page is pushed from a coroutine, possibly some turns of the event loop after the
        // call that led to it.
        QTRY_VERIFY(!navigator->pushed.empty());
        // The flow object travels as a plain QObject pointer inside the page's property map, hence
        // the two casts; a wrong type gives null and fails the check below.
        auto *page = qobject_cast<ReauthenticatePageState *>(
            qvariant_cast<QObject *>(navigator->pushed.back().properties.value(QStringLiteral("flow"))));
        QVERIFY(page);
        // Connected before submit so the signal cannot be missed. The lambda holds its own
        // reference to the navigator and closes the page with true, the result the waiting flow
        // takes as proof.
        QObject::connect(page, &ReauthenticatePageState::verified, [nav = navigator] { nav->popWith(true); });
        page->setPassword(QStringLiteral("secret123"));
        page->submit();
        // No push is left waiting once the page has been closed, so the caller continues after the
        // verification.
        QTRY_COMPARE(navigator->waiting(), 0);
    }
};

// Turns an ISO time with milliseconds into whole seconds since the epoch; the fraction is dropped,
// so 08:30:00.250Z counts as 08:30:00.
qint64 utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toSecsSinceEpoch();
}

} // namespace

class TestAccountPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts in these tests are Chinese, so the app's language is fixed here
        // instead of being taken from the machine.
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
        useKitStyle();
        registerDesignQml();
        registerL10nQml();
        registerPagesQml();
    }

    // Each page these flows open compiles with every type and import it names.
    void pagesCompile_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"devices", "authorized-apps", "delete-account", "qr-login", "account-security"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void pagesCompile()
    {
        QFETCH(QString, name);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The lookup result is used without a check, so each row must be a name that the page
        // table knows.
        QQmlComponent component(&engine, namedPage(name)->page);
        QTRY_VERIFY(!component.isLoading());
        // Ready means the QML and its imports resolved. No object is created, so the pages'
        // bindings do not run here.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

    void deviceRows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<bool>("current");
        // Rows show local time, so the expected text is built in the machine's own zone and the
        // test does not depend on where it runs.
        const QString local = QDateTime::fromSecsSinceEpoch(utc("2026-12-01T08:30:00.250Z"))
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QTest::newRow("current, nothing else") << R"({"current":true})" << "当前设备" << "登录时间: —" << true;
        // The text "true" is not the JSON value true, so this device is an ordinary one.
        QTest::newRow("current only for true") << R"({"current":"true","id":3,"device_name":"Mac"})" << "Mac #3"
                                               << "登录时间: —" << false;
        // A name made of spaces counts as missing and the platform takes its place. The platform
        // is not trimmed, so its own trailing space and the separator give two spaces before #72.
        QTest::newRow("blank name, titled by platform")
            << R"({"id":72,"device_name":"   ","platform":" ios ","created_at":"2026-12-01T08:30:00.250Z"})"
            << " ios  #72" << QStringLiteral("登录时间: ") + local << false;
        // A platform that is not text is ignored as well, which leaves the generic title with the
        // id.
        QTest::newRow("neither name") << R"({"id":9,"device_name":"","platform":1})" << "登录设备 #9"
                                      << "登录时间: —" << false;
        // A time that cannot be parsed shows the same dash as a missing one.
        QTest::newRow("unreadable time") << R"({"id":1,"device_name":"PC","created_at":"yesterday"})" << "PC #1"
                                         << "登录时间: —" << false;
    }
    void deviceRows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, signedIn);
        QFETCH(bool, current);
        const DeviceRowValue row = devices::row(parseJson(entry));
        QCOMPARE(row.title, title);
        QCOMPARE(row.signedIn, signedIn);
        QCOMPARE(row.current, current);
        // No entry in the table carries a last activity, so every row must show the dash.
        QCOMPARE(row.lastActive, QStringLiteral("最近活动: —"));
    }

    void grantRows_data()
    {
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("scopes");
        QTest::addColumn<QString>("times");
        QTest::addColumn<bool>("revocable");
        const QString granted = QDateTime::fromSecsSinceEpoch(1765000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A known scope is replaced by its description, while "email" has none here and keeps its
        // raw name. The grant time is accepted as digits in a string, and an update time of 0
        // counts as no time.
        QTest::newRow("described and unknown scopes")
            << R"({"client_id":"m","scopes":["openid","email"],"granted_at":"1765000000","updated_at":0})"
            << "确认你的账号身份 · email" << QStringLiteral("授权于 ") + granted + QStringLiteral(" · 更新于 —") << true;
        // Scopes that arrive as one text are shown unchanged: the text is not split, so "openid"
        // gets no description here.
        QTest::newRow("scopes as text") << R"({"client_id":"m","scopes":"openid profile"})" << "openid profile"
                                        << "授权于 — · 更新于 —" << true;
        // Revoking needs a client id, so a grant without one is listed but cannot be revoked; the
        // next row treats an empty id the same way.
        QTest::newRow("no client id") << R"({"scopes":[]})" << "" << "授权于 — · 更新于 —" << false;
        // Scopes of an unexpected type, here an object, give an empty text instead of an error.
        QTest::newRow("empty client id") << R"({"client_id":"","scopes":{}})" << "" << "授权于 — · 更新于 —" << false;
    }
    void grantRows()
    {
        QFETCH(QString, grant);
        QFETCH(QString, scopes);
        QFETCH(QString, times);
        QFETCH(bool, revocable);
        const GrantRowValue row = authorized_apps::row(parseJson(grant));
        QCOMPARE(row.scopes, scopes);
        QCOMPARE(row.times, times);
        QCOMPARE(row.revocable, revocable);
    }

    void deletionTexts()
    {
        // The number of days may arrive as a digit string; a value that is not a number selects
        // the wording without a figure, as checked next.
        QVERIFY(account_deletion::processingText(parseJson(QStringLiteral(R"({"processing_days":"30"})"))).startsWith(
            QStringLiteral("申请在 30 个自然日内")));
        QVERIFY(account_deletion::processingText(parseJson(QStringLiteral(R"({"processing_days":"soon"})"))).startsWith(
            QStringLiteral("申请提交后我们会尽快")));
        const Json pending = parseJson(QStringLiteral(R"({"state":"pending","request_id":"DEL-1","complete_by":1765000000})"));
        QVERIFY(account_deletion::isPending(pending));
        QCOMPARE(account_deletion::referenceText(pending), QStringLiteral("注销申请已提交，编号 DEL-1"));
        // A pending request without a reply from the service must give an empty text.
        QVERIFY(account_deletion::reply(pending).isEmpty());
        QVERIFY(!account_deletion::isPending(parseJson(QStringLiteral(R"({"state":"none"})"))));
    }

    void revokingADeviceAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void revokingADeviceAsksFirst()
    {
        QFETCH(bool, confirmed);
        Rig rig;
        DevicesPageState page(rig.container);
        // Constructing the page state starts the first load, which accounts for the first
        // "devices" entry in the log below.
        QTRY_COMPARE(page.face().kind, AsyncFace::Data);
        QCOMPARE(page.rows().size(), 0);
        // The fake lists the demo owner's devices only; give user 7 two.
        rig.api.service.on(QStringLiteral("session@qel_passport_session_devices"), [](const fake::FakeRequest &) {
            // The third entry is not an object and must be left out, so two rows are expected.
            return parseJson(QStringLiteral(R"({"list":[{"id":1,"current":true},{"id":2,"device_name":"Phone"},"x"]})"));
        });
        rig.api.service.on(QStringLiteral("session@qel_passport_session_revoke_device"),
                           [](const fake::FakeRequest &) { return Json::object(); });
        page.reload();
        QTRY_COMPARE(page.rows().size(), 2);
        page.revoke(0); // the current session has no button and nothing happens
        QVERIFY(rig.prompts->dialogs.empty());
        // The answer is scripted before the question is asked, so the dialog raised by revoke(1)
        // finds it ready.
        if (confirmed)
            rig.prompts->confirm();
        else
            rig.prompts->cancel();
        page.revoke(1);
        QTRY_COMPARE(rig.prompts->dialogs.size(), std::size_t(1));
        if (confirmed) {
            // The four calls are the first load, the explicit reload, the revocation, and the
            // reload that follows it to refresh the rows.
            QTRY_COMPARE(rig.operations(QStringLiteral("session@qel_passport_session_")),
                         (QStringList{"devices", "devices", "revoke_device", "devices"}));
            const fake::FakeRequest *revoke = nullptr;
            for (const fake::FakeRequest &r : rig.api.service.log())
                if (r.operation.endsWith(QLatin1String("revoke_device")))
                    revoke = &r;
            // The id must be sent as the number 2, taken from the second row. The inner
            // parentheses keep the comma inside the braces from splitting the macro's argument.
            QVERIFY(revoke && revoke->body == (Json{{"session_id", 2}}));
        } else {
            // An absent request gives nothing to wait for, so the event loop runs for a fixed time
            // in which an unwanted one would show up.
            QTest::qWait(50);
            QCOMPARE(rig.operations(QStringLiteral("session@qel_passport_session_")),
                     (QStringList{"devices", "devices"}));
        }
    }

    void cancellingTheVerificationSignsNothingOut()
    {
        Rig rig;
        DevicesPageState page(rig.container);
        // Signing out the other devices goes straight to the identity page, whose result decides
        // whether the request is sent.
        page.revokeOthers();
        QTRY_COMPARE(rig.navigator->pushed.size(), std::size_t(1));
        // Going back closes the page without a proof, which the flow must take as a refusal.
        rig.navigator->back();
        QTest::qWait(50);
        QVERIFY(!rig.operations(QStringLiteral("security@")).contains(
            QStringLiteral("qel_passport_security_revoke_others")));
    }

    void aGrantWithoutAClientIdHasNothingToRevoke()
    {
        Rig rig;
        // The handler is installed before the page state exists, because its constructor already
        // requests the list.
        rig.api.service.on(QStringLiteral("oidc_grant@qel_passport_oidc_grant_list"), [](const fake::FakeRequest &) {
            return parseJson(QStringLiteral(R"({"list":[{"client_name":"无名"}]})"));
        });
        AuthorizedAppsPageState page(rig.container);
        QTRY_COMPARE(page.rows().size(), 1);
        page.revoke(0);
        QTest::qWait(20);
        QVERIFY(rig.prompts->dialogs.empty());
        // The single request is the list itself, so pressing revoke sent nothing.
        QVERIFY(rig.operations(QStringLiteral("oidc_grant@")).size() == 1);
    }

    // A cancelled confirmation keeps the verification: the next press asks to confirm again
    // at once, and the confirmed request is sent once.
    void deletionReusesItsProof()
    {
        Rig rig;
        AccountDeletionPageState page(rig.container);
        QTRY_COMPARE(page.face().kind, AsyncFace::Data);
        QVERIFY(!page.pending());
        // This answer waits through the identity check: the dialog that uses it opens after the
        // proof has been obtained.
        rig.prompts->cancel();
        page.submit();
        rig.verifyPushedPage();
        // The flow stays busy from submit through verification and confirmation, so its end shows
        // that the cancelled dialog has been handled.
        QTRY_VERIFY(!page.busy());
        QCOMPARE(rig.prompts->dialogs.size(), std::size_t(1));
        QCOMPARE(rig.prompts->dialogs.back().title, QStringLiteral("注销整个账号？"));
        rig.prompts->confirm();
        page.submit();
        QTRY_VERIFY(page.pending());
        // Still one pushed page after two submits: the second went straight to the dialog with the
        // proof kept from the first.
        QCOMPARE(rig.navigator->pushed.size(), std::size_t(1));
        QCOMPARE(rig.prompts->dialogs.size(), std::size_t(2));
        // The first submit ended at the cancelled dialog, so the only request comes from the
        // second.
        QCOMPARE(rig.operations(QStringLiteral("security@qel_passport_security_")).count(QStringLiteral("delete_account")),
                 1);
    }

    // The answer of the request is lost after the service took it: the page asks whether it
    // completed and shows the pending request, without sending it again.
    void aLostDeletionAnswerIsQueried()
    {
        Rig rig;
        AccountDeletionPageState page(rig.container);
        QTRY_COMPARE(page.face().kind, AsyncFace::Data);
        fake::Faults &faults = rig.api.service.faults();
        // The service carries out the deletion request but its answer is dropped, once; the query
        // that follows gets through.
        faults.cutAnswerOf = QStringLiteral("security@qel_passport_security_delete_account");
        faults.cutAnswers = 1;
        rig.prompts->confirm();
        page.submit();
        rig.verifyPushedPage();
        QTRY_VERIFY(page.pending());
        const QStringList ops = rig.operations(QStringLiteral("security@qel_passport_security_"));
        QCOMPARE(ops.count(QStringLiteral("delete_account")), 1);
        // A missing query would have index -1 and fail this comparison too, so it proves both that
        // the query was sent and that it came after the request.
        QVERIFY(ops.indexOf(QStringLiteral("result")) > ops.indexOf(QStringLiteral("delete_account")));
        // The outcome was found out, so the lost answer must not surface as an error.
        QVERIFY(rig.prompts->toasts.isEmpty());
    }

    void qrPageAfterAFailedApprovalOffersRejectBesideTheRetry()
    {
        Rig rig;
        fake::FakeQrLogin &qr = fake::fakeQrLogin(rig.api.service);
        const QString id = qr.start(QDateTime::currentSecsSinceEpoch(), QStringLiteral("Chrome"),
                                    QStringLiteral("203.0.113.7"), 120);
        // The page is opened with the id and secret that a scanned code would carry, both taken
        // from the request just started.
        QrLoginPageState page(rig.container, QrLoginCode{id, qr.requests[id].secret});
        QTRY_VERIFY(page.face().hasDetails);
        QVERIFY(page.face().offersDecisions);
        QCOMPARE(page.face().code, qr.requests[id].code);
        // From here each decision fails with a server error. The lambda only throws, so its return
        // type has to be spelled out.
        rig.api.service.on(QStringLiteral("qr@qel_passport_qr_decide"), [](const fake::FakeRequest &) -> Json {
            throw fake::FakeError(QStringLiteral("QR_LOGIN_BUSY_SERVICE"), QStringLiteral("稍后再试"), 503);
        });
        page.decide(QStringLiteral("approve"));
        QTRY_COMPARE(page.face().errorText, QStringLiteral("稍后再试"));
        const QrLoginFace face = page.face();
        // The outcome of the approval is open, so the plain pair of buttons gives way to a retry
        // of that decision, with rejecting still possible.
        QVERIFY(!face.offersDecisions && face.offersRetryDecision && face.offersReject);
        // The decision is remembered, which tells the retry what to send.
        QCOMPARE(page.pendingDecision(), QStringLiteral("approve"));
    }

    void desktopDialogFaces()
    {
        DesktopLoginRequest request;
        request.details = parseJson(QStringLiteral(R"({"device_name":"Chrome","ip":"203.0.113.7","code":"123456"})"));
        DesktopLoginFace face = desktop_login::face(&request, QStringLiteral("api.qimu.example"));
        // Details without a pending decision give the full dialog, with the code to type and both
        // choices.
        QVERIFY(face.shown && face.asksCode && face.offersAllow && face.offersReject && face.showsCodeField);
        QCOMPARE(face.ip, QStringLiteral("IP: 203.0.113.7"));
        request.pendingDecision = QStringLiteral("approve");
        request.error = std::make_exception_ptr(ApiException(QStringLiteral("QR_LOGIN_INVALID"),
                                                             QStringLiteral("本次登录请求已失效")));
        face = desktop_login::face(&request, QString());
        // A failed approval replaces the allow button by its retry, while rejecting stays open.
        QVERIFY(!face.offersAllow && face.offersReject);
        QCOMPARE(face.retryLabel, QStringLiteral("重试允许登录"));
        QCOMPARE(face.errorText, QStringLiteral("本次登录请求已失效"));
        request.pendingDecision = QStringLiteral("reject");
        face = desktop_login::face(&request, QString());
        // After a failed rejection the retry is itself the reject button, and no code is needed
        // for it, so the code field goes too.
        QVERIFY(!face.offersReject && !face.showsCodeField);
        QCOMPARE(face.retryLabel, QStringLiteral("重试拒绝登录"));
        // A request whose details have not arrived can be rejected but not allowed, as there is no
        // code to compare yet.
        request = DesktopLoginRequest{};
        face = desktop_login::face(&request, QString());
        QVERIFY(!face.asksCode && !face.offersAllow && face.offersReject);
        QVERIFY(!desktop_login::face(nullptr, QString()).shown);
    }

    // Announcements within one turn of the event loop give one check; one during a check
    // gives exactly one more; nothing is taken while the session loads.
    void externalAuthorizationChecksCoalesce()
    {
        // Counts checks as they begin and can keep one open, so the test can announce changes
        // while a check is running.
        class CountingHub : public ExternalAuthorizations {
        public:
            int taken = 0;
            bool hold = false;
            QCoro::Task<std::optional<QVariantMap>> take() override
            {
                ++taken;
                // Polls the flag instead of waiting on a signal; clearing hold lets a suspended
                // check finish within about 5 ms.
                while (hold)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                co_return std::nullopt;
            }
        };
        auto hub = std::make_shared<CountingHub>();
        ProviderContainer container;
        container.overrideWithValue(externalAuthorizationsProvider, std::shared_ptr<ExternalAuthorizations>(hub));
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(std::make_shared<ScriptedPrompts>()));
        auto loading = std::make_shared<test::Answers<bool>>();
        container.overrideWith(sessionProvider, [loading] { return std::make_shared<LoadingSession>(loading); });
        ExternalAuthorizationLayerState layer(container);
        QTest::qWait(20);
        QCOMPARE(hub->taken, 0); // still loading
        // The session is now loaded, with nobody signed in. Ending the loading state is enough to
        // start the first check.
        container.notifier(sessionProvider)->setData(std::nullopt);
        QTRY_COMPARE(hub->taken, 1);
        // The loop does not return to the event loop, so all five announcements fall into one turn
        // and the count goes from 1 to 2.
        for (int i = 0; i < 5; ++i)
            Q_EMIT hub->changed();
        QTRY_COMPARE(hub->taken, 2);
        // Gives a surplus check time to start; without the wait the comparison could pass too
        // early.
        QTest::qWait(20);
        QCOMPARE(hub->taken, 2);
        hub->hold = true;
        Q_EMIT hub->changed();
        QTRY_COMPARE(hub->taken, 3);
        // Both announcements arrive while the third check is held open. They must merge into one
        // follow-up, so the count ends at 4, not 5.
        Q_EMIT hub->changed();
        Q_EMIT hub->changed();
        hub->hold = false;
        QTRY_COMPARE(hub->taken, 4);
        QTest::qWait(30);
        QCOMPARE(hub->taken, 4);
        // Lets the suspended load run to its end before the container is disposed.
        loading->answerWaiting(true);
        container.dispose();
    }
};

QTEST_MAIN(TestAccountPages)
#include "tst_account_pages.moc"
