// An application's team over the fake service: the members page and its commands, the change of
// owner (the scanned code's reader, the panel's states and its polling on a hand-driven clock,
// the confirmation page's kept command), the developer settings with their one-time secrets and
// service apps, and a refusal on each page.
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "data/owner_transfer_code.h"
#include "data/qr_login.h"
#include "handlers_application_team.h"
#include "handlers_applications.h"
#include "l10n/app_locale.h"
#include "pages/applications/developer_page_state.h"
#include "pages/applications/members_page_state.h"
#include "pages/applications/owner_transfer_state.h"
#include "pages/applications/team_rules.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"
#include "ui/owner_transfer_handoff.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

using namespace velmora;

namespace team_test {

// The names are compared for equality with the operation in the fake service's log, so a misspelt
// one counts zero instead of failing. This one counts reads of the change only; applying,
// nominating and scanning go under their own names, which lets the tests count polls apart from
// commands.
const QString kTransfer = QStringLiteral("user@qel_service_user_transfer");
const QString kTransferScan = QStringLiteral("user@qel_service_user_transfer_scan");
const QString kIntegrationSave = QStringLiteral("user@qel_service_user_integration_save");
const QString kProperty = QString::number(fake::kPropertyApplication);

// Every message the process logs while a test runs.
QStringList &captured()
{
    // One list for the whole process, built at first use and never emptied by itself, so a test
    // that reads it has to clear it first.
    static QStringList lines;
    return lines;
}

// A free function, because qInstallMessageHandler takes a plain function pointer that can't carry
// an object; hence the static list. It passes nothing on, so messages logged while it is installed
// don't reach the test output.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    captured() << text;
}

struct TeamRig : test::SignedInFixture {
    std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
    std::shared_ptr<test::ScriptedNavigator> navigator = std::make_shared<test::ScriptedNavigator>();
    // Kept from one test to the next and not set back by up(), so tests move it by relative steps
    // and never rely on an absolute time.
    FakeClock clock;

    // setUp() comes first because the lines below use the fixture's container and service. The
    // demo data belongs to account 7, the default user here; another id signs in somebody who sees
    // the same applications from a different role.
    void up(const QString &user = QStringLiteral("7"))
    {
        setUp();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        apps().installDemo(7);
        team().installDemo(7);
        signIn(user);
    }
    // Dialogs still waiting and pages still open are ended while the container stands, and only
    // then is it torn down. QtTest calls cleanup() after a failed test too, so a dialog left open
    // by an early return ends here.
    void down()
    {
        prompts->dismissAll();
        navigator->backAll();
        tearDown();
    }
    fake::FakeApplications &apps() { return fake::FakeApplications::of(*service); }
    fake::FakeApplicationTeam &team() { return fake::FakeApplicationTeam::of(*service); }
    // Collects the parameters of each logged request of one operation: the query for a GET, the
    // body otherwise. The order is that of the log, so last() is the newest request; on an empty
    // list last() is invalid, so wait for the request or its effect first.
    QList<Json> sent(const QString &operation) const
    {
        QList<Json> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == operation)
                out << (r.method == QLatin1String("GET") ? r.query : r.body);
        return out;
    }
    // Counts requests whatever became of them: a refused one and one whose answer was cut count
    // like any other, which is how confirmationPageKeepsItsCommand arrives at three scans.
    int count(const QString &operation) const { return int(sent(operation).size()); }
    // Returns right after start() without waiting, so the caller waits for the first refresh
    // itself. The panel is given the rig's clock, so its polling moves only when a test advances
    // that clock.
    std::unique_ptr<OwnerTransferPanelState> panel(const QString &id = kProperty)
    {
        auto state = std::make_unique<OwnerTransferPanelState>(*container, clock);
        state->setApplicationId(id);
        state->start();
        return state;
    }
    // Works for a page state built from the container alone that has setApplicationId(), start()
    // and loading(). It returns once loading ends, also when the service refused the page, so
    // callers can check errorText() at once.
    template <typename State> std::unique_ptr<State> page(const QString &id = kProperty)
    {
        auto state = std::make_unique<State>(*container);
        state->setApplicationId(id);
        state->start();
        // A time-out only logs a warning and still returns the state; the caller's next check then
        // fails. QVERIFY can't stand here, since it returns without a value and this function has
        // one to return.
        if (!QTest::qWaitFor([&] { return !state->loading(); }, 10000))
            qWarning("the page did not load");
        return state;
    }
};

} // namespace team_test

using namespace team_test;

class TestApplicationTeam : public QObject {
    Q_OBJECT
    TeamRig rig;

private Q_SLOTS:
    // Runs before each test and again before each data row. The language is fixed because the
    // expected texts below are the Chinese ones, whatever the system's locale is.
    void init()
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        rig.up();
    }
    void cleanup() { rig.down(); }

    void parseScan_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        // A readable fragment is 32 lower-case hex digits, a dot and 64 more, 97 characters in
        // all. The refused rows each start from this valid form and change it in one respect.
        const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString secret = QString(64, QLatin1Char('a'));
        const QString fragment = id + QLatin1Char('.') + secret;
        const QString base = QStringLiteral("https://qimu.example.com");
        const QString link = base + QStringLiteral("/qel_service/transfer/scan#") + fragment;
        QTest::newRow("the link") << base << link << true;
        QTest::newRow("upper-case host") << base << QStringLiteral("https://QIMU.example.com/qel_service/transfer/scan#") + fragment << true;
        // toUpper() touches the fragment only, so this row is about the case of the hex digits;
        // the row before shows that the host may be in either case.
        QTest::newRow("upper-case hex") << base << base + QStringLiteral("/qel_service/transfer/scan#") + fragment.toUpper() << false;
        QTest::newRow("a query") << base << base + QStringLiteral("/qel_service/transfer/scan?x=1#") + fragment << false;
        QTest::newRow("a bare question mark") << base << base + QStringLiteral("/qel_service/transfer/scan?#") + fragment << false;
        // Port 443 is what https uses anyway, yet the link is refused: it has to be written the
        // way the service writes it, not merely lead to the same place.
        QTest::newRow("the default port written") << base << QStringLiteral("https://qimu.example.com:443/qel_service/transfer/scan#") + fragment << false;
        QTest::newRow("user info") << base << QStringLiteral("https://u@qimu.example.com/qel_service/transfer/scan#") + fragment << false;
        QTest::newRow("another host") << base << QStringLiteral("https://evil.example.com/qel_service/transfer/scan#") + fragment << false;
        QTest::newRow("http") << base << QStringLiteral("http://qimu.example.com/qel_service/transfer/scan#") + fragment << false;
        QTest::newRow("another path") << base << base + QStringLiteral("/qel_passport/qr/scan#") + fragment << false;
        QTest::newRow("a longer path") << base << base + QStringLiteral("/qel_service/transfer/scan/x#") + fragment << false;
        // Cutting the last character leaves a secret of 63 digits instead of 64.
        QTest::newRow("short secret") << base << link.chopped(1) << false;
        // The link is 148 characters long (24 for the base, 27 for the path with its hash sign, 97
        // for the fragment), so 600 more make 748.
        QTest::newRow("over 512") << base << link + QString(600, QLatin1Char('a')) << false;
        // The code's port must be the service's own: 8443 on both sides is read, while the next
        // row leaves it out of the link and is refused.
        QTest::newRow("a service on its own port") << QStringLiteral("https://127.0.0.1:8443")
                                                  << QStringLiteral("https://127.0.0.1:8443/qel_service/transfer/scan#") + fragment << true;
        QTest::newRow("that service without its port") << QStringLiteral("https://127.0.0.1:8443")
                                                       << QStringLiteral("https://127.0.0.1/qel_service/transfer/scan#") + fragment << false;
    }
    void parseScan()
    {
        QFETCH(QString, service);
        QFETCH(QString, text);
        QFETCH(bool, read);
        const std::optional<OwnerTransferCode> code = OwnerTransferCode::parseScan(text, QUrl(service));
        QCOMPARE(code.has_value(), read);
        // The comparison above returns from the test on a mismatch, so the optional surely holds a
        // value in this branch.
        if (read) {
            QCOMPARE(code->challenge, QStringLiteral("0123456789abcdef0123456789abcdef"));
            QCOMPARE(code->secret, QString(64, QLatin1Char('a')));
        }
        // The sign-in codes read the same shape on their own path only.
        if (QTest::currentDataTag() != QByteArray("another path"))
            QVERIFY(!QrLoginCode::parseScan(text, QUrl(service)));
    }

    void panelByState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("qr");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("cancel");
        // Not a code that parseScan would read; the view only has to tell a filled address from an
        // empty one. The "expired" row carries it too and shows no QR, so the address alone isn't
        // enough: the state must be one of the two scan states.
        const QString url = QStringLiteral("https://h/qel_service/transfer/scan#x");
        QTest::newRow("owner_scan") << "owner_scan" << url << "" << "请用维墨 App 扫码，确认由你发起更换。" << true << "" << false << true;
        QTest::newRow("owner_scan without url") << "owner_scan" << "" << "" << "请用维墨 App 扫码，确认由你发起更换。" << false << "" << false << true;
        QTest::newRow("successor_scan") << "successor_scan" << url << "" << "请让新所有者用维墨 App 扫码接收。" << true << "" << false << true;
        // The account counts as typed only after trimming: two spaces leave the button off, while
        // " hejiale " in the next row turns it on.
        QTest::newRow("nominate blank") << "nominate" << "" << "  " << "已授权。填写新所有者的账号。" << false << "生成二维码" << false << true;
        QTest::newRow("nominate") << "nominate" << "" << " hejiale " << "已授权。填写新所有者的账号。" << false << "生成二维码" << true << true;
        QTest::newRow("ready") << "ready" << "" << "" << "双方都已确认。确定后，所有权交给 何家乐。" << false << "确定更换所有者" << true << true;
        QTest::newRow("expired") << "expired" << url << "" << "更换已过期，可以重新申请。" << false << "申请更换" << true << false;
        // No state at all and "done" give the same view, an offer to apply, so a finished change
        // leaves the panel ready for another one. "expired" differs from them in its hint only.
        QTest::newRow("none") << "" << "" << "" << "申请后先扫码授权，再指定新所有者。" << false << "申请更换" << true << false;
        QTest::newRow("done") << "done" << "" << "" << "申请后先扫码授权，再指定新所有者。" << false << "申请更换" << true << false;
    }
    void panelByState()
    {
        QFETCH(QString, state);
        QFETCH(QString, url);
        QFETCH(QString, account);
        QFETCH(QString, hint);
        QFETCH(bool, qr);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QFETCH(bool, cancel);
        const Json record{{"state", state.toStdString()}, {"version", 4}, {"url", url.toStdString()}, {"successor", "何家乐"}};
        // The third argument is busy and the last one picks the Chinese texts.
        const applications::TransferView view = applications::transferView(record, account, false, true);
        QCOMPARE(view.hint, hint);
        QCOMPARE(view.showQr, qr);
        // The field has no column of its own: it belongs to "nominate" alone, so the expectation
        // comes from the state.
        QCOMPARE(view.showField, state == QLatin1String("nominate"));
        QCOMPARE(view.actionLabel, label);
        QCOMPARE(view.actionEnabled, enabled);
        QCOMPARE(view.showCancel, cancel);
        // The cancel column doubles as the list of active states: owner_scan, nominate,
        // successor_scan and ready can be cancelled and are polled; expired, done and the empty
        // state are neither.
        QCOMPARE(applications::isActiveTransfer(state), cancel);
        // Busy: no button sends.
        QVERIFY(!applications::transferView(record, account, true, true).actionEnabled);
    }

    // The whole change as the owner's panel follows it on the clock: polling only while it is
    // active, at most every 2 seconds, and none once the panel is gone.
    void panelWalksTheChange()
    {
        auto panel = rig.panel();
        // Starting the panel reads the change exactly once. The next line waits for that read to
        // end, so the command further down doesn't cross it.
        QTRY_COMPARE(rig.count(kTransfer), 1);
        QTRY_VERIFY(!panel->refreshing());
        QCOMPARE(panel->actionLabel(), QStringLiteral("申请更换"));
        QVERIFY(!panel->polling());
        // Five polling periods pass with no change under way. The short real wait that follows
        // lets the event loop deliver a request sent by mistake, which an immediate count would
        // miss.
        rig.clock.advance(std::chrono::seconds(10));
        QTest::qWait(50);
        QCOMPARE(rig.count(kTransfer), 1);

        panel->act();
        QTRY_VERIFY(panel->showQr());
        QVERIFY(panel->polling());
        // Only the host of the service's address is used, under https and without a port, because
        // parseScan compares scheme, host and port strictly. The panel's QR must hold a link that
        // the scanning side accepts.
        QVERIFY(OwnerTransferCode::parseScan(panel->qrText(), QUrl(QStringLiteral("https://") + rig.service->baseUrl().host())));
        // One millisecond short of the 2-second period. The count is still the single read from
        // the start, since applying is a different operation. The scan is then made directly in
        // the fake service, so the panel can learn of it only from the poll due at 2000 ms.
        rig.clock.advance(std::chrono::milliseconds(1999));
        QTest::qWait(50);
        QCOMPARE(rig.count(kTransfer), 1);
        QVERIFY(rig.team().scanAsOwner(fake::kPropertyApplication));
        rig.clock.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(panel->showField());

        panel->setAccount(QStringLiteral("   "));
        QVERIFY(!panel->actionEnabled());
        // With a blank account this must leave the panel at the nominate step; otherwise the next
        // act(), with the name filled in, would not lead to the successor's scan.
        panel->act();
        panel->setAccount(QStringLiteral(" hejiale "));
        QVERIFY(panel->actionEnabled());
        panel->act();
        QTRY_COMPARE(panel->hint(), QStringLiteral("请让新所有者用维墨 App 扫码接收。"));
        // The account goes out trimmed, although the field holds spaces on both sides.
        QCOMPARE(jsonText(rig.sent(QStringLiteral("user@qel_service_user_transfer_nominate")).last()["account"]),
                 QStringLiteral("hejiale"));
        QVERIFY(rig.team().scanAsSuccessor(fake::kPropertyApplication));
        rig.clock.advance(std::chrono::seconds(2));
        QTRY_COMPARE(panel->actionLabel(), QStringLiteral("确定更换所有者"));
        QVERIFY(panel->hint().contains(QStringLiteral("何家乐")));

        panel->act();
        QTRY_VERIFY(!panel->polling());
        // The successor becomes owner and the former owner stays in the team as an admin. The
        // second panel below relies on that: account 7 may no longer read the change.
        QCOMPARE(rig.apps().applications[fake::kPropertyApplication].members[10004], QStringLiteral("owner"));
        QCOMPARE(rig.apps().applications[fake::kPropertyApplication].members[7], QStringLiteral("admin"));

        // Gone: the clock fires nothing more.
        // An admin now: the service refuses to show or start a change.
        auto second = rig.panel();
        QTRY_VERIFY(!second->errorText().isEmpty());
        // Acting after a refused read must end in a second refusal and must not start the polling,
        // as there is no active change to follow.
        second->act();
        QTRY_VERIFY(!second->busy());
        QVERIFY(!second->polling());
        // Counted once both panels are idle. Destroying them has to take their timers off the
        // clock; 30 seconds would otherwise be room for fifteen polls.
        const int before = rig.count(kTransfer);
        panel.reset();
        second.reset();
        QCOMPARE(rig.clock.pendingTimers(), 0);
        rig.clock.advance(std::chrono::seconds(30));
        QTest::qWait(50);
        QCOMPARE(rig.count(kTransfer), before);
    }

    // A refresh asked before a command's answer is older than it: dropped, the polling the
    // command started stays on. A failed refresh stops the polling; the next command restarts it.
    void staleAndFailedRefreshes()
    {
        auto panel = rig.panel();
        // The first read must be over before the hold below is set, or its answer would be the one
        // held instead of that of the explicit refresh.
        QTRY_VERIFY(panel->transfer() && !panel->refreshing());
        rig.service->faults().holdAnswerOf = kTransfer;
        rig.service->faults().holdAnswers = 1;
        panel->refresh();
        // Once the answer is held, the read is certain to have been asked before the command on
        // the next line is sent, which is the order under test.
        QTRY_COMPARE(rig.service->heldAnswers(), 1);
        panel->act(); // "transfer_apply"
        QTRY_VERIFY(panel->showQr());
        QVERIFY(panel->polling());
        // The late answer still says that no change is under way. Were it applied, the QR would
        // vanish and the polling would stop, although the service has an active change.
        rig.service->releaseHeldAnswers();
        QTRY_VERIFY(!panel->refreshing());
        QVERIFY(panel->showQr());
        QVERIFY(panel->polling());

        // The scan moves the change on at the service, but the poll that would have shown it gets
        // the error set on the next line. The panel is thus left with an outdated record and
        // version, which the refused cancel below depends on.
        rig.team().scanAsOwner(fake::kPropertyApplication);
        rig.service->faults().httpErrorsWithoutCode = 1;
        rig.clock.advance(std::chrono::seconds(2));
        QTRY_VERIFY(!panel->polling());
        QVERIFY(!panel->errorText().isEmpty());
        QVERIFY(panel->showQr()); // the last record stays
        const int before = rig.count(kTransfer);
        // Five periods without a read: after a failure the panel doesn't try again by itself.
        rig.clock.advance(std::chrono::seconds(10));
        QTest::qWait(50);
        QCOMPARE(rig.count(kTransfer), before);

        panel->cancelTransfer(); // its version is stale now: refused, still stopped
        QTRY_VERIFY(!panel->busy());
        QVERIFY(!panel->polling());
        // A refresh that succeeds is what recovers the panel: it reads the state after the owner's
        // scan, clears the error, and turns the polling on again because "nominate" is active.
        panel->refresh();
        QTRY_VERIFY(panel->showField());
        QVERIFY(panel->polling());
        QVERIFY(panel->errorText().isEmpty());
    }

    // The confirmation page: a lost answer keeps the command and its key; a refusal drops it.
    void confirmationPageKeepsItsCommand()
    {
        auto panel = rig.panel();
        QTRY_VERIFY(panel->transfer() && !panel->refreshing());
        panel->act();
        QTRY_VERIFY(panel->showQr());
        const std::optional<OwnerTransferCode> code =
            OwnerTransferCode::parseScan(panel->qrText(), QUrl(QStringLiteral("https://") + rig.service->baseUrl().host()));
        QVERIFY(code);

        // Handed over by ticket, once.
        const QString ticket = keepOwnerTransferCode(*code);
        QVERIFY(takeOwnerTransferCode(ticket) == code);
        QVERIFY(!takeOwnerTransferCode(ticket));

        OwnerTransferPageState page(*rig.container);
        page.start(*code);
        // start() is busy before it returns, and the message stays empty meanwhile, so the page
        // doesn't claim that a code is unreadable before the service has answered.
        QVERIFY(page.busy());
        QCOMPARE(page.message(), QString());
        QTRY_VERIFY(!page.busy());
        QVERIFY(page.message().contains(QStringLiteral("栖木花园物业")));
        QCOMPARE(page.buttonLabel(), QStringLiteral("确认授权"));

        // Set only after the inspection has ended, since it refuses whichever request comes next.
        // A refusal is a definite answer, so the command is dropped and the next confirm() makes a
        // new one with its own key.
        rig.apps().forbidNext = 1;
        page.confirm();
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.errorText(), QStringLiteral("没有权限进行此操作"));
        QVERIFY(!page.pendingCommand());

        // Here the answer gets lost, so the page can't know whether the scan took effect. It keeps
        // the command, and the next confirm() resends it unchanged.
        rig.service->faults().cutAnswerOf = kTransferScan;
        rig.service->faults().cutAnswers = 1;
        page.confirm();
        QTRY_VERIFY(!page.busy());
        QVERIFY(page.pendingCommand());
        QCOMPARE(page.errorText(), QStringLiteral("网络连接失败，请检查网络后重试"));
        QVERIFY(!page.confirmed());
        page.confirm();
        QTRY_VERIFY(page.confirmed());
        const QList<Json> scans = rig.sent(kTransferScan);
        QCOMPARE(scans.size(), 3);
        // The three scans are the refused one, the cut one and its resend. The first two keys
        // differ because the refusal dropped the command; the last two are equal, which lets the
        // service recognise the resend as the same command.
        QVERIFY(jsonText(scans[0]["request_key"]) != jsonText(scans[1]["request_key"]));
        QCOMPARE(jsonText(scans[1]["request_key"]), jsonText(scans[2]["request_key"]));
        QCOMPARE(page.message(), QStringLiteral("已确认。请回到维墨 App 的成员管理继续。"));
        QCOMPARE(page.buttonLabel(), QString());
        rig.clock.advance(std::chrono::seconds(2));
        QTRY_VERIFY(panel->showField());

        // A used code reads as unreadable, with the service's words and Retry.
        OwnerTransferPageState used(*rig.container);
        used.start(*code);
        QTRY_VERIFY(!used.busy());
        QCOMPARE(used.message(), QStringLiteral("无法读取这张更换码。"));
        QCOMPARE(used.errorText(), QStringLiteral("更换码无效或已过期"));
        QVERIFY(used.retryVisible());
        // With no readable inspection there is nothing to confirm, so the count of scans stays at
        // three.
        used.confirm();
        QCOMPARE(rig.sent(kTransferScan).size(), 3);
    }

    void pageTexts_data()
    {
        QTest::addColumn<QString>("inspection");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("confirmable");
        QTest::newRow("successor") << R"({"step":"successor","statement":"交给你","can_confirm":true})" << false << "交给你" << "确认接收" << true;
        QTest::newRow("owner") << R"({"step":"owner","statement":"由你发起","can_confirm":true})" << false << "由你发起" << "确认授权" << true;
        // The step decides whether it is confirmable, while the button also needs can_confirm:
        // here the step is known, but the label is empty.
        QTest::newRow("not allowed") << R"({"step":"owner","statement":"由你发起","can_confirm":false})" << false << "由你发起" << "" << true;
        // The reverse case: the label appears for a step the page doesn't know, and
        // isConfirmableStep is what tells that it can't be confirmed.
        QTest::newRow("other step") << R"({"step":"other","statement":"s","can_confirm":true})" << false << "s" << "确认授权" << false;
        // can_confirm must be the JSON value true; the number 1 doesn't count, so no button is
        // shown.
        QTest::newRow("flag as 1") << R"({"step":"owner","statement":"s","can_confirm":1})" << false << "s" << "" << true;
        // An empty record gives no text while the page is busy and the "unreadable" text once it
        // isn't; this row and the next differ in that flag alone.
        QTest::newRow("nothing, busy") << "{}" << true << "" << "" << false;
        QTest::newRow("nothing") << "{}" << false << "无法读取这张更换码。" << "" << false;
    }
    void pageTexts()
    {
        QFETCH(QString, inspection);
        QFETCH(bool, busy);
        QFETCH(QString, message);
        QFETCH(QString, button);
        QFETCH(bool, confirmable);
        const Json record = Json::parse(inspection.toStdString());
        QCOMPARE(applications::transferPageMessage(record, false, busy, true), message);
        QCOMPARE(applications::transferPageButton(record, false, true), button);
        QCOMPARE(applications::isConfirmableStep(record), confirmable);
        // With the second argument true the label is empty whatever the record says.
        QCOMPARE(applications::transferPageButton(record, true, true), QString());
        // An exception that doesn't come from the service gives a fixed text, in the language the
        // flag picks, and its own "x" isn't shown to the user.
        QCOMPARE(applications::transferPageError(std::make_exception_ptr(std::runtime_error("x")), true),
                 QStringLiteral("暂时无法确认"));
        QCOMPARE(applications::transferPageError(std::make_exception_ptr(std::runtime_error("x")), false),
                 QStringLiteral("Confirmation is unavailable"));
    }

    void membersInviteAndChange()
    {
        auto members = rig.page<MembersState>();
        QVERIFY(members->hasApplication());
        QVERIFY(members->isOwner());
        QCOMPARE(members->memberCount(), 2);
        QCOMPARE(members->members()->rowCount(), 2);
        // The owner first, without the menu.
        const QModelIndex owner = members->members()->index(0);
        QCOMPARE(owner.data(TeamRowsModel::ChipRole).toString(), QStringLiteral("所有者"));
        QVERIFY(!owner.data(TeamRowsModel::ActionsRole).toBool());
        QVERIFY(members->members()->index(1).data(TeamRowsModel::ActionsRole).toBool());
        QCOMPARE(members->invitations()->rowCount(), 1);
        QCOMPARE(members->invitations()->index(0).data(TeamRowsModel::SubtitleRole).toString(),
                 QStringLiteral("待接受 · 运营管理员"));

        members->setInviteRole(QStringLiteral("admin"));
        QCOMPARE(members->roleDescription(), QStringLiteral("可编辑应用号资料，管理城市圈内容。"));
        members->setAccount(QStringLiteral(" chenwanqing "));
        members->invite();
        QTRY_COMPARE(members->invitations()->rowCount(), 2);
        // After a successful invitation the account field is emptied for the next person, but the
        // chosen role stays.
        QCOMPARE(members->account(), QString());
        QCOMPARE(members->inviteRole(), QStringLiteral("admin"));
        const Json invite = rig.sent(QStringLiteral("user@qel_service_user_invite")).last();
        QCOMPARE(jsonText(invite["account"]), QStringLiteral("chenwanqing"));
        // The command carries the version the page has read. It is 3 here and 4 for the role
        // change below, so the page has to load again after each command; a stale version would be
        // sent otherwise.
        QCOMPARE(jsonInt(invite["version"]), 3);
        QCOMPARE(jsonInt(invite["id"]), fake::kPropertyApplication);

        // The menu's values; the owner's row sends nothing.
        const auto change = [&](double user, const char *value) {
            // Compares the count before and after, because the owner's row must send nothing. It
            // therefore waits for the page to be idle rather than for a request, and returns a
            // null Json if none was added.
            const int before = rig.count(QStringLiteral("user@qel_service_user_member"));
            members->changeMember(user, QString::fromLatin1(value));
            (void)QTest::qWaitFor([&] { return !members->running() && !members->loading(); }, 10000);
            QTest::qWait(20);
            return rig.count(QStringLiteral("user@qel_service_user_member")) > before
                       ? rig.sent(QStringLiteral("user@qel_service_user_member")).last()
                       : Json();
        };
        QVERIFY(change(7, "remove").is_null());
        const Json admin = change(10002, "admin");
        QCOMPARE(jsonInt(admin["active"]), 1);
        QCOMPARE(jsonText(admin["role"]), QStringLiteral("admin"));
        QCOMPARE(jsonInt(admin["version"]), 4);
        const Json removed = change(10002, "remove");
        // Removal is the same operation with active 0. It still carries a role, and that is
        // "editor" although the step before made this member an admin.
        QCOMPARE(jsonInt(removed["active"]), 0);
        QCOMPARE(jsonText(removed["role"]), QStringLiteral("editor"));
        QTRY_COMPARE(members->memberCount(), 1);

        // 10005 is an invited account, not a member. Revoking uses the member operation too but
        // sends no role, which tells it apart from a removal.
        members->revokeInvitation(10005);
        QTRY_COMPARE(members->invitations()->rowCount(), 1);
        QVERIFY(!rig.sent(QStringLiteral("user@qel_service_user_member")).last().contains("role"));

        // An admin's page has no ownership card.
        auto library = rig.page<MembersState>(QString::number(fake::kLibraryApplication));
        QVERIFY(library->hasApplication());
        QVERIFY(!library->isOwner());
    }

    // A refusal on each page: its text, and the command is not kept for a resend.
    void refusalsShowTheirText()
    {
        const QString refused = QStringLiteral("没有权限进行此操作");
        auto members = rig.page<MembersState>();
        // Set after the page has loaded; set earlier, it would be used up by the load instead of
        // the invitation.
        rig.apps().forbidNext = 1;
        members->setAccount(QStringLiteral("chenwanqing"));
        members->invite();
        QTRY_COMPARE(members->errorText(), refused);
        QVERIFY(!members->commandPending());
        // The typed account survives a refusal, unlike after a successful invitation, so the user
        // can correct it or try again.
        QCOMPARE(members->account(), QStringLiteral("chenwanqing"));

        auto developer = rig.page<DeveloperState>();
        rig.apps().forbidNext = 1;
        // False asks for no new callback secret, so no dialog comes up and the request goes
        // straight to the refusal.
        developer->saveIntegration(false);
        QTRY_COMPARE(developer->errorText(), refused);
        QVERIFY(!developer->commandPending());

        // Not the owner: the service refuses the change of owner.
        auto panel = rig.panel(QString::number(fake::kLibraryApplication));
        QTRY_COMPARE(panel->errorText(), refused);
        // The panel has no record after the refused read, yet acting on it must end with the same
        // text and without polling.
        panel->act();
        QTRY_VERIFY(!panel->busy());
        QCOMPARE(panel->errorText(), refused);
        QVERIFY(!panel->polling());

        // Nor may an editor read the team.
        rig.signOut();
        rig.signIn(QStringLiteral("10002"));
        auto editor = rig.page<MembersState>();
        QCOMPARE(editor->errorText(), refused);
        QVERIFY(!editor->hasApplication());
    }

    void uncertifiedHasNoDeveloperFeatures()
    {
        auto developer = rig.page<DeveloperState>(QString::number(fake::kHandmadeApplication));
        QVERIFY(developer->showUncertified());
        QVERIFY(!developer->certified());
        // Hiding the features isn't enough: for an uncertified application the page must not even
        // ask the service for its settings or its apps.
        QCOMPARE(rig.count(QStringLiteral("user@qel_service_user_integration")), 0);
        QCOMPARE(rig.count(QStringLiteral("user@qel_service_user_apps")), 0);
    }

    // The AppSecret: masked until shown, copied without showing, gone when hidden, never in a
    // log line; replacing it asks first.
    void appSecretStaysSecret()
    {
        captured().clear();
        // Installed before the page is built, so whatever is logged while it loads and issues the
        // secret is captured as well.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        auto developer = rig.page<DeveloperState>();
        QVERIFY(developer->certified());
        QCOMPARE(developer->appId(), fake::FakeApplications::publicIdOf(fake::kPropertyApplication));
        QCOMPARE(developer->appSecretLabel(), QStringLiteral("生成 AppSecret"));
        QCOMPARE(developer->apps()->rowCount(), 1);
        QCOMPARE(developer->events()->rowCount(), 1);

        developer->rotateAppSecret();
        QTRY_VERIFY(developer->hasAppSecret());
        QTRY_VERIFY(!developer->loading());
        QCOMPARE(rig.prompts->dialogs.size(), size_t(0)); // a first one asks nothing
        // Taken from the fake service's own data, since the page gives out only the mask until it
        // is told to show the secret.
        const QString secret = rig.team().integrations[fake::kPropertyApplication].appSecret;
        QVERIFY(!secret.isEmpty());
        QCOMPARE(developer->appSecretText(), QStringLiteral("••••••"));
        QCOMPARE(developer->appSecretLabel(), QStringLiteral("更换 AppSecret"));
        developer->copyAppSecret();
        QCOMPARE(QGuiApplication::clipboard()->text(), secret);
        QCOMPARE(rig.prompts->toasts.last(), QStringLiteral("已复制 AppSecret"));
        QCOMPARE(developer->appSecretText(), QStringLiteral("••••••"));
        developer->showAppSecret(true);
        QCOMPARE(developer->appSecretText(), secret);
        // Hiding forgets the secret rather than masking it again: the text becomes empty, not
        // dots, and a new one has to be issued to see any.
        developer->hideAppSecret();
        QVERIFY(!developer->hasAppSecret());
        QCOMPARE(developer->appSecretText(), QString());

        // Replacing: "取消" sends nothing; confirming issues a new one.
        const int saves = rig.count(kIntegrationSave);
        developer->rotateAppSecret();
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
        rig.prompts->cancel();
        // Gives a request sent despite the cancel time to reach the log before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(rig.count(kIntegrationSave), saves);
        QVERIFY(!developer->commandPending());
        developer->rotateAppSecret();
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
        rig.prompts->confirm();
        QTRY_VERIFY(developer->hasAppSecret());
        const QString second = rig.team().integrations[fake::kPropertyApplication].appSecret;
        QVERIFY(second != secret);
        QVERIFY(jsonInt(rig.sent(kIntegrationSave).last()["rotate_app_secret"]) == 1);

        // The page going takes it along.
        developer.reset();
        // Put back only after the page is destroyed, so its last messages are captured too, and
        // before the checks, whose output then goes the usual way.
        qInstallMessageHandler(previous);
        for (const QString &line : captured()) {
            QVERIFY2(!line.contains(secret) && !line.contains(second), qPrintable(line));
        }
        for (const fake::FakeRequest &r : rig.service->log()) {
            QVERIFY(!r.payloadText.contains(secret.toUtf8()) && !r.rawBody.contains(second.toUtf8()));
        }
    }

    // A save whose answer was lost, resent: the service replays it without the one-time secret,
    // and the notice says to rotate.
    void replayedSaveWithholdsTheSecret()
    {
        auto developer = rig.page<DeveloperState>();
        developer->setCallbackUrl(QStringLiteral(" https://wuye.example.com/hook "));
        developer->setCallbackEnabled(true);
        developer->setAllowlist(QStringLiteral("10.0.0.1\n\n10.0.1.0/24\n"));
        rig.service->faults().cutAnswerOf = kIntegrationSave;
        rig.service->faults().cutAnswers = 1;
        developer->saveIntegration(false);
        QTRY_VERIFY(!developer->busy());
        // The unanswered save stays pending, and until it is settled the page allows no other
        // command, so a second save can't overtake one whose outcome is unknown.
        QVERIFY(developer->commandPending());
        QVERIFY(!developer->allowed());
        const Json body = rig.sent(kIntegrationSave).last();
        QCOMPARE(jsonText(body["callback_url"]), QStringLiteral("https://wuye.example.com/hook"));
        QCOMPARE(jsonInt(body["callback_enabled"]), 1);
        QCOMPARE(jsonInt(body["rotate_secret"]), 0);
        developer->retry();
        QTRY_VERIFY(!developer->commandPending() && !developer->loading());
        QCOMPARE(developer->notice(), QStringLiteral("设置已保存；回调密钥不能再次显示，需要时可更换。"));
        QVERIFY(!developer->hasCallbackSecret());
        QCOMPARE(developer->allowlist(), QStringLiteral("10.0.0.1\n10.0.1.0/24"));
        QVERIFY(developer->canRotateCallbackSecret());

        // Rotating asks, then shows the new one masked; a later save without one hides it.
        developer->saveIntegration(true);
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
        rig.prompts->confirm();
        QTRY_VERIFY(developer->hasCallbackSecret());
        QCOMPARE(developer->callbackSecretText(), QStringLiteral("••••••"));
        // The save is followed by a reload. The next command has to wait for it, as the page may
        // not take commands before then.
        QTRY_VERIFY(!developer->loading());
        const int saves = rig.count(kIntegrationSave);
        developer->saveIntegration(false);
        // The count is part of the condition because the page is idle before the save is sent as
        // well; idleness alone could be met too early.
        QTRY_VERIFY(rig.count(kIntegrationSave) == saves + 1 && !developer->running() && !developer->loading());
        QCOMPARE(developer->notice(), QStringLiteral("开发设置已保存"));
        QVERIFY(!developer->hasCallbackSecret());
    }

    void serviceAppsRegisterAndDisable()
    {
        auto developer = rig.page<DeveloperState>();
        // -1 stands for a new app, while an index from 0 up edits that row. The dialog is there as
        // soon as the call returns, empty and so not yet valid.
        developer->saveApp(-1);
        ServiceAppDialogState *dialog = developer->appDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("登记应用"));
        QVERIFY(!dialog->valid());
        dialog->setName(QStringLiteral("缴费助手"));
        dialog->setRedirects(QStringLiteral("https://a.example.com/cb\n\n https://b.example.com/cb "));
        dialog->setMembershipEnabled(true);
        QVERIFY(dialog->valid());
        dialog->save();
        // Saving closes the dialog at once, without waiting for the service, so the pointer taken
        // above must not be used from here on.
        QVERIFY(!developer->appDialog());
        QTRY_COMPARE(developer->apps()->rowCount(), 2);
        const Json saved = rig.sent(QStringLiteral("user@qel_service_user_app_save")).last();
        // The addresses are split by line and trimmed, and the empty line between them is dropped.
        QVERIFY(saved["redirect_uris"] == Json::array({"https://a.example.com/cb", "https://b.example.com/cb"}));
        QCOMPARE(jsonInt(saved["membership_enabled"]), 1);
        // Without a client id the request registers a new app.
        QVERIFY(!saved.contains("client_id"));

        // Editing sends the app's client id and version; cancelling sends nothing.
        QTRY_VERIFY(developer->allowed());
        // Row 0 is still the demo app, since the newly registered one was placed after it.
        developer->saveApp(0);
        QCOMPARE(developer->appDialog()->name(), QStringLiteral("栖木物业小程序"));
        QCOMPARE(developer->appDialog()->title(), QStringLiteral("编辑应用"));
        developer->appDialog()->cancel();
        QVERIFY(!developer->appDialog());
        // The single save is the registration above; opening and cancelling the editor added none.
        QCOMPARE(rig.count(QStringLiteral("user@qel_service_user_app_save")), 1);

        // Disabling asks; cancelling sends nothing.
        developer->toggleApp(0);
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
        rig.prompts->cancel();
        QTest::qWait(50);
        QCOMPARE(rig.count(QStringLiteral("user@qel_service_user_app_state")), 0);
        developer->toggleApp(0);
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
        rig.prompts->confirm();
        QTRY_COMPARE(developer->apps()->index(0).data(TeamRowsModel::ChipRole).toString(), QStringLiteral("已停用"));
        QCOMPARE(jsonText(rig.sent(QStringLiteral("user@qel_service_user_app_state")).last()["state"]),
                 QStringLiteral("disabled"));
        // Enabling asks nothing.
        QTRY_VERIFY(developer->allowed());
        developer->toggleApp(0);
        QTRY_COMPARE(developer->apps()->index(0).data(TeamRowsModel::ChipRole).toString(), QStringLiteral("已启用"));
        QCOMPARE(rig.prompts->waitingDialogs(), 0);

        // At the limit no app is registered.
        rig.team().appLimit = 2;
        developer->load();
        QTRY_VERIFY(!developer->loading());
        QVERIFY(!developer->canRegisterApp());
    }

    void serviceAppForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("redirects");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("prints");
        QTest::addColumn<bool>("valid");
        const QString url = QStringLiteral("https://a.example.com/cb");
        // The name is trimmed before it is measured: " a " counts as one character, and at least
        // two are needed.
        QTest::newRow("one character") << " a " << url << "" << "" << false;
        QTest::newRow("two characters") << "ab" << url << "" << "" << true;
        QTest::newRow("blank urls") << "ab" << " \n \n" << "" << "" << false;
        // The Android package and its fingerprints go together: either one without the other makes
        // the form invalid, and a blank counts as missing. Leaving both empty is fine, as the "two
        // characters" row shows.
        QTest::newRow("package without prints") << "ab" << url << "com.example" << " " << false;
        QTest::newRow("prints without package") << "ab" << url << "" << "AA:BB" << false;
        QTest::newRow("two segments") << "ab" << url << "com.example" << "AA:BB" << true;
        // A package needs at least two segments joined by dots, and each must begin with a letter;
        // digits and underscores may follow, as in "com.my_app.v2".
        QTest::newRow("one segment") << "ab" << url << "example" << "AA:BB" << false;
        QTest::newRow("leading digit") << "ab" << url << "1com.example" << "AA:BB" << false;
        QTest::newRow("segment digit") << "ab" << url << "com.1example" << "AA:BB" << false;
        QTest::newRow("underscores") << "ab" << url << "com.my_app.v2" << "AA:BB" << true;
        QTest::newRow("six prints") << "ab" << url << "com.example" << "1\n2\n3\n4\n5\n6" << true;
    }
    void serviceAppForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, redirects);
        QFETCH(QString, package);
        QFETCH(QString, prints);
        QFETCH(bool, valid);
        applications::ServiceAppForm form{name, redirects, false, false, package, prints};
        QCOMPARE(applications::serviceAppFormValid(form), valid);
        // Being valid doesn't prove that all fingerprints are kept, so this row also checks that
        // its six lines become six entries in the result.
        if (QTest::currentDataTag() == QByteArray("six prints"))
            QCOMPARE(applications::serviceAppResult(form)["android_sha256"].size(), size_t(6));
    }

    void appSummaries()
    {
        const Json app{{"client_id", "svc_1"},
                       {"redirect_uris", Json::array({"https://a/cb", "https://b/cb"})},
                       {"union_enabled", true},
                       {"membership_enabled", true},
                       {"android_package", "com.example"},
                       {"android_sha256", Json::array({"AA", "BB"})}};
        // Each part has its own line: the client id, each address, the enabled features joined by
        // a dot, then the Android package with the number of fingerprints.
        QCOMPARE(applications::appSummary(app, true),
                 QStringLiteral("svc_1\nhttps://a/cb\nhttps://b/cb\n跨应用识别 · 会员查询\nAndroid 包名 com.example · 2 个签名指纹"));
        // Values of the wrong type are left out instead of failing: a text in place of the address
        // list adds nothing, and union_enabled must be true, not 1. What remains is the id and its
        // line break.
        const Json bare{{"client_id", "svc_2"}, {"redirect_uris", "x"}, {"union_enabled", 1}};
        QCOMPARE(applications::appSummary(bare, false), QStringLiteral("svc_2\n"));
    }
};

// The clipboard used above needs a GUI application object, which QTEST_MAIN creates when the test
// is built with Qt GUI; QTEST_GUILESS_MAIN would not. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestApplicationTeam)
#include "tst_application_team.moc"
