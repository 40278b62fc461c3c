// Withdrawing the privacy consent: the order of its steps, which failures it rides over, and
// what the page says when declining fails.
#include "pages/privacy_center_page/privacy_center_page_state.h"
#include "pages/privacy_center_page/privacy_center_rules.h"
#include "people_rig.h"

#include <QTest>
#include <stdexcept>

using namespace velmora;
using velmora::test::runTask;

// Lets QList<bool> travel through the test table's QVariants. The macro belongs at global scope,
// outside any namespace, and before the first use of the type as a column.
Q_DECLARE_METATYPE(QList<bool>)

namespace {

// Steps that record themselves and fail as told (end call, sign out, decline).
privacy_center::WithdrawSteps recorded(std::shared_ptr<QStringList> log, QList<bool> fails, bool withCall = true)
{
    // Builds one step. The inner lambda keeps its own copies of the name and the outcome, so the
    // three steps do not depend on this function's locals after it returns.
    const auto step = [log](QString name, bool fail) {
        return [log, name, fail]() -> QCoro::Task<> {
            // Logged before the failure is thrown, so a failed step still appears in the list and
            // the order can be checked in every row.
            log->append(name);
            if (fail)
                throw std::runtime_error("failed");
            co_return;
        };
    };
    privacy_center::WithdrawSteps steps;
    // Without a call the step stays an empty function, which withdraw() has to skip rather than
    // invoke. The outcomes are read by position, so the list needs three entries even then.
    if (withCall)
        steps.endCall = step(QStringLiteral("end call"), fails[0]);
    steps.signOut = step(QStringLiteral("sign out"), fails[1]);
    steps.decline = step(QStringLiteral("decline"), fails[2]);
    return steps;
}

} // namespace

class TestPrivacyCenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withdrawingRidesOverCallAndSessionFailures_data()
    {
        QTest::addColumn<bool>("call");
        QTest::addColumn<QList<bool>>("fails");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("failed");
        QTest::newRow("all well") << true << QList<bool>{false, false, false}
                                  << QStringList{"end call", "sign out", "decline"} << false;
        QTest::newRow("no call") << false << QList<bool>{false, false, false} << QStringList{"sign out", "decline"}
                                 << false;
        // Errors from ending the call and from signing out are swallowed and the next step still
        // runs. Being signed out already must not keep the consent from being withdrawn.
        QTest::newRow("call and sign-out fail (signed out already)")
            << true << QList<bool>{true, true, false} << QStringList{"end call", "sign out", "decline"} << false;
        // Declining is the step that counts, so its failure is the one that reaches the caller.
        QTest::newRow("decline fails") << true << QList<bool>{false, false, true}
                                       << QStringList{"end call", "sign out", "decline"} << true;
    }
    void withdrawingRidesOverCallAndSessionFailures()
    {
        QFETCH(bool, call);
        QFETCH(QList<bool>, fails);
        QFETCH(QStringList, steps);
        QFETCH(bool, failed);
        auto log = std::make_shared<QStringList>();
        const auto done = test::start(privacy_center::withdraw(recorded(log, fails, call)));
        QTRY_VERIFY(done->done);
        QCOMPARE(*log, steps);
        // Whether an error came out of the task is compared with the row, so a swallowed decline
        // failure would be caught here.
        QCOMPARE(bool(done->error), failed);
    }

    void aFailedDeclineIsSaidAndCanBeTriedAgain_data()
    {
        QTest::addColumn<bool>("declineFails");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("declined") << false << QStringList{};
        QTest::newRow("decline fails") << true << QStringList{QStringLiteral("撤回未完成，请重试。")};
    }
    void aFailedDeclineIsSaidAndCanBeTriedAgain()
    {
        QFETCH(bool, declineFails);
        QFETCH(QStringList, toasts);
        // A bare container is enough: the prompts are scripted and the steps replaced, so no
        // server or session takes part.
        ProviderContainer container;
        auto prompts = std::make_shared<test::ScriptedPrompts>();
        // Cast to the interface because the provider holds the base type; the test keeps its own
        // pointer to script answers and read the toasts.
        container.overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        auto log = std::make_shared<QStringList>();
        PrivacyCenterPageState state(container);
        // Has to be set before doWithdraw(), so that the recorded steps run in place of the real
        // ones.
        state.setWithdrawSteps(recorded(log, {false, false, declineFails}));

        // Cancelling the question does nothing.
        prompts->cancel();
        runTask(state.doWithdraw());
        QVERIFY(log->isEmpty());
        QCOMPARE(prompts->dialogs.at(0).title, QStringLiteral("撤回隐私同意？"));
        QCOMPARE(prompts->dialogs.at(0).actions.back().label, QStringLiteral("撤回并退出"));

        // A second attempt on the same state, which also shows that the cancelled one left nothing
        // behind that blocks it.
        prompts->confirm();
        const auto done = test::start(state.doWithdraw());
        QTRY_VERIFY(done->done);
        // The three steps run in both rows; the rows differ just in whether the last one throws
        // and a toast asks to try again.
        QCOMPARE(log->size(), 3);
        QCOMPARE(prompts->toasts, toasts);
        // The busy mark must be cleared after a failure as well, or the user could not follow the
        // toast's advice.
        QVERIFY(!state.busy());
    }
};

QTEST_MAIN(TestPrivacyCenter)
#include "tst_privacy_center.moc"
