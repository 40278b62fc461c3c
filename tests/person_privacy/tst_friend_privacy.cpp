// Friend-privacy state and its pages: the block list's paging, the person's block flag, the
// switches of the privacy pages (shown as stored, sent against the version read), the block
// list's filter and its rows' own unblocks.
#include "core/api/format_exception.h"
#include "l10n/app_locale.h"
#include "pages/friend_privacy_page/blacklist_model.h"
#include "pages/friend_privacy_page/blacklist_page_state.h"
#include "pages/friend_privacy_page/friend_privacy_page_state.h"
#include "pages/friend_privacy_page/friend_privacy_rules.h"
#include "people_rig.h"
#include "state/friend_privacy.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Rethrowing is the way to get at the type behind an exception_ptr, so the pointer must hold an
// exception. A FormatException yields its message; anything else yields "?", which no row expects,
// so an error of the wrong type fails the comparison instead of passing as a match.
QString failureText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const FormatException &f) {
        return f.message();
    } catch (...) {
    }
    return QStringLiteral("?");
}

} // namespace

// Tests that need the fake server and container call up() themselves; the pure rule tests run
// without a rig. State such as the scripted prompts and the request log therefore starts afresh in
// each test that builds one.
class TestFriendPrivacy : public QObject {
    Q_OBJECT
    std::unique_ptr<test::PeopleRig> held;
    // Dereferences the held pointer, so it is valid only after up() and before cleanup() resets
    // it.
    test::PeopleRig &rig() { return *held; }
    void up()
    {
        held = std::make_unique<test::PeopleRig>();
        rig().up();
    }

private Q_SLOTS:
    // The titles, toasts and notes compared below are Chinese, so the language is fixed before
    // each test rather than taken from the machine.
    void init() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }
    // Qt Test runs this after a failed check too, which ends a test early. The null check covers
    // tests that did not call up(), and down() has to come before the reset because it still needs
    // the rig.
    void cleanup()
    {
        if (held)
            rig().down();
        held.reset();
    }

    void blockListPagesUntilTheCursorEnds_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QList<qint64>>("asked");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("failure");
        // The first request carries cursor 0. An answer without "next_before" ends the paging, so
        // one request is expected.
        QTest::newRow("one page") << QStringList{R"({"list":[{"peer_id":1}]})"} << QList<qint64>{0} << 1 << "";
        // The 5 named by the first answer must come back as the second request's cursor, and the
        // entries of both pages are joined: 1 + 1 = 2.
        QTest::newRow("two pages") << QStringList{R"({"list":[{"peer_id":1}],"next_before":5})", R"({"list":[{"peer_id":2}]})"}
                                   << QList<qint64>{0, 5} << 2 << "";
        // A cursor of zero or below means the end, as in the next row. If -3 were followed, the
        // asked list would read 0, -3.
        QTest::newRow("negative ends") << QStringList{R"({"list":[],"next_before":-3})"} << QList<qint64>{0} << 0 << "";
        QTest::newRow("zero ends") << QStringList{R"({"list":[],"next_before":0})"} << QList<qint64>{0} << 0 << "";
        // The request for 7 is answered with 7 again. Following it would loop without end, so the
        // collector throws after the second request instead of returning what it has.
        QTest::newRow("repeated cursor")
            << QStringList{R"({"list":[],"next_before":7})", R"({"list":[],"next_before":7})"} << QList<qint64>{0, 7} << 0
            << "Repeated block cursor";
        // A wrong shape is an error, not an empty list: an object in place of the array here, and
        // a cursor sent as text in the next row, even though "7" could be read as a number.
        QTest::newRow("list not a list") << QStringList{R"({"list":{}})"} << QList<qint64>{0} << 0 << "Invalid block list";
        QTest::newRow("cursor text") << QStringList{R"({"list":[],"next_before":"7"})"} << QList<qint64>{0} << 0
                                     << "Invalid block list";
    }
    void blockListPagesUntilTheCursorEnds()
    {
        QFETCH(QStringList, pages);
        QFETCH(QList<qint64>, asked);
        QFETCH(int, entries);
        QFETCH(QString, failure);
        // Shared between the callback and the test, so the cursors can still be read once the
        // collecting task has finished.
        auto seen = std::make_shared<QList<qint64>>();
        const auto result = test::start(collectBlockList([pages, seen](qint64 before) -> QCoro::Task<Json> {
            seen->append(before);
            // The index is clamped to the last page, so one request too many is answered with that
            // page again and shows up as a longer list of cursors. For one page, a second call
            // gives min(1, 0) = 0 rather than an index out of range.
            co_return parseJson(pages.at(std::min<qsizetype>(seen->size() - 1, pages.size() - 1)));
        }));
        QTRY_VERIFY(result->done);
        QCOMPARE(*seen, asked);
        if (failure.isEmpty()) {
            QVERIFY(!result->error);
            QCOMPARE(int(result->value->size()), entries);
        } else {
            QCOMPARE(failureText(result->error), failure);
        }
    }

    // The flag must be the JSON value true. The text "true", the number 1 and a missing key all
    // count as not blocked, so loose conversion to bool would break three of the four rows.
    void blockedOnlyByTrue_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("true") << R"({"blocked_by_me":true})" << true;
        QTest::newRow("text") << R"({"blocked_by_me":"true"})" << false;
        QTest::newRow("one") << R"({"blocked_by_me":1})" << false;
        QTest::newRow("absent") << R"({})" << false;
    }
    void blockedOnlyByTrue()
    {
        QFETCH(QString, answer);
        QFETCH(bool, blocked);
        up();
        rig().service->on(QStringLiteral("privacy@qel_chat_privacy_person"),
                          [answer](const fake::FakeRequest &) { return parseJson(answer); }, true);
        QCOMPARE(runTask(rig().container->future(personPrivacyProvider(9))), blocked);
        // Compared as compact text, so the request body must be exactly this object, with the id
        // as a number and no further keys.
        QCOMPARE(compactJsonText(rig().bodies(QStringLiteral("privacy@qel_chat_privacy_person")).at(0)),
                 QStringLiteral(R"({"peer_id":9})"));
    }

    void signedOutAsksNothing()
    {
        up();
        rig().signOut();
        // Requests made while the rig came up and signed out are dropped here, which leaves just
        // those caused by the three reads below.
        rig().service->clearLog();
        QCOMPARE_JSON(runTask(rig().container->future(friendPrivacyProvider)), Json::object());
        QCOMPARE(runTask(rig().container->future(personPrivacyProvider(9))), false);
        QVERIFY(runTask(rig().container->future(blacklistProvider)).empty());
        // Signed out, the providers answer with empty values rather than errors, so the values
        // alone cannot show that the server was left alone. The log is searched for the operation
        // prefix shared by the privacy calls.
        for (const fake::FakeRequest &r : rig().service->log())
            QVERIFY2(!r.operation.startsWith(QLatin1String("privacy@")), qPrintable(r.operation));
    }

    // The rule in the table is enabled = available or open. A way that was opened while phone
    // verification was available can still be closed afterwards, but once closed it cannot be
    // opened again until verification is back.
    void phoneSwitchCanAlwaysBeClosed_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("available, closed") << true << false << true;
        QTest::newRow("available, open") << true << true << true;
        QTest::newRow("unavailable, closed") << false << false << false;
        QTest::newRow("unavailable, open") << false << true << true;
    }
    void phoneSwitchCanAlwaysBeClosed()
    {
        QFETCH(bool, available);
        QFETCH(bool, open);
        QFETCH(bool, enabled);
        const Json settings{{"mobile_available", available}, {"allow_mobile", open}, {"mobile_reason", "请先绑定手机号"},
                            {"mobile_bind_supported", false}};
        // With the second argument true every row is disabled, as the loop at the end checks. The
        // third picks the language: true gives the Chinese texts, false the English ones.
        const QList<FriendWayValue> rows = friend_privacy::wayRows(settings, false, true);
        QCOMPARE(rows.size(), 5);
        // The rows are read by position, so the key is checked first. If the order of the ways
        // changes, this line fails before the checks of the wrong row can mislead.
        QCOMPARE(rows[2].key, QStringLiteral("allow_mobile"));
        QCOMPARE(rows[2].enabled, enabled);
        QCOMPARE(rows[2].checked, open);
        QCOMPARE(rows[2].subtitle, available ? QStringLiteral("允许通过已验证绑定的手机号找到并添加你")
                                             : QStringLiteral("请先绑定手机号"));
        // The stored reason is Chinese, so with the other language a fixed English sentence takes
        // its place instead of the text from the settings.
        if (!available)
            QCOMPARE(friend_privacy::wayRows(settings, false, false)[2].subtitle,
                     QStringLiteral("Phone verification is not available on this server"));
        // Run with each combination of the table, so the second argument also overrides an open
        // phone switch, which is otherwise enabled.
        for (const FriendWayValue &row : friend_privacy::wayRows(settings, true, true))
            QVERIFY(!row.enabled);
    }

    void waysNoteSaysWhenAllAreClosed()
    {
        Json closed = Json::object();
        for (const char *k : {"allow_account", "allow_group", "allow_mobile", "allow_qr", "allow_card"})
            closed[k] = false;
        QCOMPARE(friend_privacy::waysNote(closed, true), QStringLiteral("已关闭所有被添加方式，你仍可以主动添加别人。"));
        // One open way is enough to bring back the general note, so the "all closed" text depends
        // on all five keys being false.
        closed["allow_qr"] = true;
        QCOMPARE(friend_privacy::waysNote(closed, true), QStringLiteral("关闭某个方式不会删除已有好友，也不会移除共同群成员。"));
    }

    void turningApprovalOffAsksFirst_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("updates");
        // Turning approval off is the one change here that asks. Turning it on, or closing a way,
        // goes straight to the server, and a cancelled question must leave it with 0 updates.
        QTest::newRow("approval off, cancelled") << "require_approval" << false << true << false << 0;
        QTest::newRow("approval off, confirmed") << "require_approval" << false << true << true << 1;
        QTest::newRow("approval on") << "require_approval" << true << false << false << 1;
        QTest::newRow("qr way off") << "allow_qr" << false << false << false << 1;
    }
    void turningApprovalOffAsksFirst()
    {
        QFETCH(QString, key);
        QFETCH(bool, on);
        QFETCH(bool, asks);
        QFETCH(bool, confirm);
        QFETCH(int, updates);
        up();
        FriendPrivacyPageState state(*rig().container);
        // The settings must have loaded before the version is read and a change is made, since the
        // update is sent against that version.
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        const Json version = state.settings()["version"];
        // The answer is scripted before the change starts, so the dialog finds it waiting. Rows
        // that expect no question script nothing.
        if (asks)
            confirm ? rig().prompts->confirm() : rig().prompts->cancel();
        const auto done = test::start(state.doChange(key, on));
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(int(rig().prompts->dialogs.size()), asks ? 1 : 0);
        if (asks)
            QCOMPARE(rig().prompts->dialogs.at(0).title, QStringLiteral("关闭好友验证"));
        QCOMPARE(rig().people().updates.size(), updates);
        if (updates) {
            // The body names the version the page had read and just the one changed key, so the
            // other switches are not written back with values that may be out of date.
            QCOMPARE_JSON(rig().people().updates.at(0),
                     (Json{{"version", version}, {"changes", Json{{key.toStdString(), on}}}}));
            // The switch shows the stored value once it has arrived.
            QCOMPARE_JSON(state.settings()[key.toStdString()], Json(on));
            QVERIFY(!state.busy());
        }
    }

    void aRefusedUpdateReadsTheSettingsAgain()
    {
        up();
        FriendPrivacyPageState state(*rig().container);
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        // Changed elsewhere: the version this page read is stale.
        rig().people().settingsOf(7)["version"] = 99;
        // Clears the page's first read from the log, so the count of 1 at the end stands for the
        // read that follows the refusal.
        rig().service->clearLog();
        const auto done = test::start(state.doChange(QStringLiteral("allow_qr"), false));
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(rig().prompts->toasts, QStringList{QStringLiteral("设置已在其他设备上更改，请刷新后重试")});
        // The new read finishes in its own time, hence the wait. Version 99 shows that the page
        // took over the server's state, and "allow_qr" still being true shows that the refused
        // change was not kept on screen.
        QTRY_VERIFY(state.settings()["version"] == Json(99));
        QCOMPARE_JSON(state.settings()["allow_qr"], Json(true));
        QCOMPARE(rig().bodies(QStringLiteral("privacy@qel_chat_privacy_settings")).size(), 1);
    }

    void blockFilterMatchesNameAndRemark_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shown");
        // The typed text is trimmed and its case ignored: " ZHOU " is found in the remark "Zhou
        // Flowers". An empty filter lets every entry through.
        QTest::newRow("remark, any case and blanks") << " ZHOU " << true;
        QTest::newRow("name") << "一鸣" << true;
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("neither") << "chen" << false;
    }
    void blockFilterMatchesNameAndRemark()
    {
        QFETCH(QString, typed);
        QFETCH(bool, shown);
        const Json entry{{"peer_id", 1}, {"name", "周一鸣"}, {"remark", "Zhou Flowers"}};
        QCOMPARE(friend_privacy::blockMatches(entry, friend_privacy::normalizedFilter(typed)), shown);
        // The remark wins over the name as the title, and the name is used when there is no
        // remark. The filter still looks at both.
        QCOMPARE(friend_privacy::blockTitle(entry), QStringLiteral("Zhou Flowers"));
        QCOMPARE(friend_privacy::blockTitle(Json{{"name", "周一鸣"}}), QStringLiteral("周一鸣"));
    }

    void eachRowUnblocksOnItsOwn()
    {
        up();
        for (qint64 peer : {9, 10, 11})
            rig().people().blocks[7].push_back(
                Json{{"peer_id", peer}, {"name", "邻居"}, {"avatar", ""}, {"created_at", 1'765'000'000}});
        BlacklistPageState state(*rig().container);
        // Watches the row model for the rest of the test and fails it when the signals do not fit
        // the rows, which matters for the filter changes and the re-read below.
        QAbstractItemModelTester tester(state.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(state.rows()->rowCount(), 3);
        QVERIFY(!state.listEmpty());
        // Hides the three rows without making the list empty. The page can thus tell "nothing
        // matches" from "nobody is blocked".
        state.setFilter(QStringLiteral("  nobody "));
        QCOMPARE(state.rows()->rowCount(), 0);
        QVERIFY(!state.listEmpty());
        // The filter has to be lifted again, or the final count would stay 0 instead of reaching
        // 1.
        state.setFilter(QString());

        // Both are started before either question is answered, so two dialogs are open at once and
        // peers 9 and 10 are marked while 11 is not.
        state.unblock(9);
        state.unblock(10);
        QTRY_COMPARE(rig().prompts->waitingDialogs(), 2);
        QVERIFY(state.model()->unblocking(9) && state.model()->unblocking(10) && !state.model()->unblocking(11));
        // The busy mark is kept per peer. The page as a whole stays usable, which is what lets the
        // second row start while the first one waits.
        QVERIFY(state.isBusy(QVariant::fromValue<qint64>(9)) && !state.busy());
        // Answers the dialog that was opened first, so peer 9 finishes while 10 is still waiting
        // for its own answer.
        rig().prompts->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!state.model()->unblocking(9), 10000);
        QVERIFY(state.model()->unblocking(10));
        rig().prompts->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!state.model()->unblocking(10), 10000);
        // The list is read again, without the two.
        QTRY_COMPARE_WITH_TIMEOUT(state.rows()->rowCount(), 1, 10000);
        const QList<Json> sent = rig().bodies(QStringLiteral("privacy@qel_chat_privacy_block"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE_JSON(sent[0]["peer_id"], Json(9));
        QCOMPARE_JSON(sent[1]["add_proof"], Json(""));
    }

    void emptyBlockListSaysSo()
    {
        up();
        BlacklistPageState state(*rig().container);
        // Waits for loaded data first, so an empty list here means that the server sent none, not
        // that the answer is still on its way.
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        QVERIFY(state.listEmpty());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included after the class.
QTEST_MAIN(TestFriendPrivacy)
#include "tst_friend_privacy.moc"
