// Dialogs, prompts, error toasts and busy actions as a controller sees them: through
// scripted prompts, without a window.
#include "core/api/api_exception.h"
#include "core/state/providers.h"
#include "l10n/app_locale.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_state.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotimer.h>

// Runs the dialog, prompt, toast and busy helpers as coroutines against scripted prompts. start()
// begins a task and returns a handle whose done and value the test reads, while the scripted
// prompts record each request and give the answer the test chose. An answer can be queued before
// the call or given once the request is open, and the tests use both orders. The busy tests add an
// action that is held open until the test releases it. Prompts and navigator reach a screen
// through its container, so init() overrides them before a screen is made.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace velmora;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;
using velmora::test::start;

namespace {

// Suspends once before throwing, so the failure arrives after the caller has moved on, as a server
// error would. The code is taken by value because it must still exist after the suspension.
QCoro::Task<> failWith(QString code)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw ApiException(code, QStringLiteral("server says no"));
}

QCoro::Task<> succeed()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}

// An action the test finishes by hand.
struct Gate {
    // wait() looks at this flag about once a millisecond, so an action ends shortly after the flag
    // is set and not within the assignment.
    bool open = false;
    // Counted before the first suspension, so a run that was refused leaves the number unchanged.
    int runs = 0;
    // Reads the gate's members after each sleep, so the gate has to outlive every run that waits
    // on it.
    QCoro::Task<> wait()
    {
        ++runs;
        while (!open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
};

// Adds nothing to PageState but a type of its own; the inherited constructors let a test build it
// from the container.
class Screen : public PageState {
public:
    using PageState::PageState;
};

} // namespace

class TestUiPrompts : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompts> prompts;
    std::shared_ptr<ScriptedNavigator> navigator;
    std::unique_ptr<ProviderContainer> container;
    // Takes the prompts and navigator of the running test, so it works only after init(). The
    // owner stands for the view: the error toast test passes one and destroys it to close the
    // page.
    ViewContext context(QObject *owner = nullptr) { return ViewContext(owner, prompts, navigator); }

private slots:
    // Makes new scripted objects for each test, so the lists of dialogs, sheets and toasts start
    // empty and can be compared by count.
    void init()
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        prompts = std::make_shared<ScriptedPrompts>();
        navigator = std::make_shared<ScriptedNavigator>();
        container = std::make_unique<ProviderContainer>();
        // Passed as a pointer to the interface, which is the type the code under test reads from
        // the provider.
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
    }
    void cleanup()
    {
        // Screens are locals of the test functions and are gone by now, so nothing still uses the
        // container when it is disposed.
        container->dispose();
        container.reset();
    }

    void confirmationTonesAndAnswers_data()
    {
        QTest::addColumn<bool>("danger");
        QTest::addColumn<int>("answer"); // 0 confirm, 1 cancel, 2 dismiss
        QTest::addColumn<bool>("expected");
        // Kept as an int so that the enum needs no metatype of its own in the table.
        QTest::addColumn<int>("confirmTone");
        QTest::newRow("confirm") << true << 0 << true << int(DialogTone::Danger);
        QTest::newRow("cancel") << true << 1 << false << int(DialogTone::Danger);
        QTest::newRow("tap outside is no, not none") << true << 2 << false << int(DialogTone::Danger);
        QTest::newRow("primary confirm") << false << 0 << true << int(DialogTone::Primary);
    }
    // Looks at the open dialog first and answers it afterwards. Dismissing has to come out as
    // false, the same as cancel, so a caller gets a plain yes or no.
    void confirmationTonesAndAnswers()
    {
        QFETCH(bool, danger);
        QFETCH(int, answer);
        auto run = start(showConfirm(context(), QStringLiteral("删除"), QStringLiteral("确定删除？"),
                                     ConfirmOptions{danger, QStringLiteral("删除聊天")}));
        // The task stays suspended until an answer comes, so the request can be examined here.
        QVERIFY(!run->done);
        QCOMPARE(prompts->dialogs.size(), 1u);
        const DialogRequest &r = prompts->dialogs.front();
        // The title comes from the options; the first text passed to showConfirm() ends up as the
        // label of the confirm button.
        QCOMPARE(r.title, QStringLiteral("删除聊天"));
        QCOMPARE(r.message, QStringLiteral("确定删除？"));
        QCOMPARE(r.actions.size(), 2u);
        QCOMPARE(r.actions[0].label, QStringLiteral("取消"));
        QCOMPARE(r.actions[0].tone, DialogTone::Normal);
        QCOMPARE(r.actions[1].label, QStringLiteral("删除"));
        QFETCH(int, confirmTone);
        QCOMPARE(int(r.actions[1].tone), confirmTone);
        if (answer == 0)
            prompts->confirm();
        else if (answer == 1)
            prompts->cancel();
        else
            prompts->dismissDialog();
        // No event loop is needed: giving the answer resumes the task within the same call.
        QVERIFY(run->done);
        QFETCH(bool, expected);
        QCOMPARE(*run->value, expected);
    }

    void appDialogAnswersTheValueOrNone()
    {
        std::vector<DialogChoice> actions{{QStringLiteral("稍后"), 1, DialogTone::Normal},
                                          {QStringLiteral("现在"), QStringLiteral("now"), DialogTone::Primary}};
        // Queued before the dialog exists and used when it opens, so the task is already done on
        // the next check.
        prompts->press(QStringLiteral("现在"));
        auto pressed = start(showAppDialog(context(), actions, {}, QStringLiteral("更新？")));
        QVERIFY(pressed->done);
        // The first dereference reaches the task's result, the second the optional answer in it.
        // The answer is the value of the pressed choice, not its label.
        QCOMPARE(**pressed->value, QVariant(QStringLiteral("now")));
        prompts->dismissDialog();
        auto dismissed = start(showAppDialog(context(), actions));
        QVERIFY(dismissed->done && !dismissed->value->has_value());
    }

    void actionSheetCarriesCancelLabelAndSelection()
    {
        // The cancel label is not passed in by the caller, so it has to follow the language.
        AppLocale::instance().setUserChoice(QStringLiteral("en"));
        // After the value and the label come the destructive mark and then the selected mark, as
        // the checks below confirm.
        std::vector<SheetAction> actions{{1, QStringLiteral("Everyone"), false, true},
                                         {2, QStringLiteral("Block"), true, false}};
        auto chosen = start(showActionSheet(context(), actions, QStringLiteral("Who can see")));
        QCOMPARE(prompts->sheets.front().cancelLabel, QStringLiteral("Cancel"));
        QCOMPARE(prompts->sheets.front().title, QStringLiteral("Who can see"));
        QVERIFY(prompts->sheets.front().actions[0].selected);
        QVERIFY(prompts->sheets.front().actions[1].destructive);
        prompts->chooseSheetValue(2);
        QCOMPARE(**chosen->value, QVariant(2));
        auto cancelled = start(showActionSheet(context(), actions));
        prompts->cancelSheet();
        QVERIFY(cancelled->done && !cancelled->value->has_value());
    }

    void promptTrimsAndKeepsEmptyApartFromNone_data()
    {
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral("  新名字 \n")) << std::optional<QString>(QStringLiteral("新名字"));
        // Spaces trim to an empty string that is still an answer, for example to clear a name.
        // Only the next row, a cancelled prompt, has no value at all.
        QTest::newRow("only spaces is empty") << std::optional<QString>(QStringLiteral("   ")) << std::optional<QString>(QString());
        QTest::newRow("cancel is none") << std::optional<QString>() << std::optional<QString>();
    }
    void promptTrimsAndKeepsEmptyApartFromNone()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(std::optional<QString>, expected);
        prompts->submitPrompt(typed);
        auto run = start(showPromptDialog(context(), QStringLiteral("备注"), PromptOptions{.hint = QStringLiteral("最多 40 字")}));
        QVERIFY(run->done);
        QCOMPARE(run->value->has_value(), expected.has_value());
        // A cancelled prompt has no text to read, so the comparison is made only where one is
        // expected.
        if (expected)
            QCOMPARE(**run->value, *expected);
        const PromptRequest &r = prompts->prompts.back();
        // Only the hint was set in the options; 40 characters and one line are the defaults.
        QCOMPARE(r.maxLength, 40);
        QCOMPARE(r.maxLines, 1);
        QCOMPARE(r.hint, QStringLiteral("最多 40 字"));
    }

    void textDialogHasOneOkAndTheText()
    {
        prompts->confirm();
        auto run = start(showTextDialog(context(), QStringLiteral("很长的说明"), QStringLiteral("说明")));
        QVERIFY(run->done);
        const DialogRequest &r = prompts->dialogs.back();
        // The text travels in the field for selectable text, so the reader can mark and copy it.
        QCOMPARE(r.selectableText, QStringLiteral("很长的说明"));
        QCOMPARE(r.actions.size(), 1u);
        QCOMPARE(r.actions[0].label, QStringLiteral("确定"));
        QCOMPARE(r.actions[0].tone, DialogTone::Primary);
    }

    void errorToastsFollowTheViewsLifetime()
    {
        auto owner = std::make_unique<QObject>();
        // The call returns at once and the failure comes later from the timer, hence the polling
        // on the next line.
        runWithErrorToast(failWith(QStringLiteral("API_NETWORK_FAILED")), context(owner.get()));
        QTRY_COMPARE(prompts->toasts, QStringList{QStringLiteral("网络连接失败，请检查网络后重试")});

        // Fails after its page closed: nothing shows.
        runWithErrorToast(failWith(QStringLiteral("CHAT_SEND_EXPIRED")), context(owner.get()));
        // No event loop has run since the start, so the failure cannot arrive before the owner is
        // gone.
        owner.reset();
        // A toast that must not appear cannot be polled for. 30 ms leaves ample room for the 1 ms
        // sleep in failWith().
        QTest::qWait(30);
        QCOMPARE(prompts->toasts.size(), 1);

        // The service's own message for a feature code; success shows nothing.
        auto other = std::make_unique<QObject>();
        runWithErrorToast(failWith(QStringLiteral("CHAT_SEND_EXPIRED")), context(other.get()));
        runWithErrorToast(succeed(), context(other.get()));
        QTRY_COMPARE(prompts->toasts.size(), 2);
        QCOMPARE(prompts->toasts.back(), QStringLiteral("server says no"));
    }

    void runBusyRefusesASecondRunOfTheSameKey()
    {
        Screen screen(*container);
        QSignalSpy changed(&screen, &PageState::busyChanged);
        Gate gate;
        // Each call starts a new wait(), so gate.runs tells how often the action really began.
        BusyAction action = [&gate] { return gate.wait(); };
        auto first = start(screen.runBusy(action));
        // Held before the action's first suspension.
        QVERIFY(screen.busy());
        QCOMPARE(changed.count(), 1);
        auto second = start(screen.runBusy(action));
        QVERIFY(second->done);
        // The refused run ends at once with false and does not queue behind the first.
        QCOMPARE(*second->value, false);
        QCOMPARE(gate.runs, 1);
        // Another key runs alongside.
        Gate row;
        BusyAction rowAction = [&row] { return row.wait(); };
        auto perRow = start(screen.runBusy(rowAction, qint64(7)));
        QVERIFY(screen.isBusy(qint64(7)));
        // Opens only the first gate. The row's run must stay busy while the first ends, which
        // shows that each key is released on its own.
        gate.open = true;
        QTRY_VERIFY(first->done);
        QCOMPARE(*first->value, true);
        QVERIFY(!screen.busy());
        QVERIFY(screen.isBusy(qint64(7)));
        row.open = true;
        QTRY_VERIFY(perRow->done);
        QVERIFY(!screen.isBusy(qint64(7)));
        QVERIFY(prompts->toasts.isEmpty());
    }

    void runBusyTurnsFailuresIntoToastsOrTheHandler()
    {
        Screen screen(*container);
        // Creates a new failing task on each call, so the same action can serve both runs below.
        BusyAction failing = [] { return failWith(QStringLiteral("API_NETWORK_FAILED")); };
        auto guarded = start(screen.runBusy(failing));
        QTRY_VERIFY(guarded->done);
        // The failure comes back as false and is not thrown to the caller; the key is free again
        // afterwards.
        QCOMPARE(*guarded->value, false);
        QVERIFY(!screen.busy());
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("网络连接失败，请检查网络后重试")});

        QStringList handled;
        // The handler receives a pointer to the exception and has to rethrow it to learn its type.
        BusyErrorHandler onError = [&handled](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const ApiException &api) {
                handled << api.code();
            }
        };
        // The empty variant fills the place of the key so that a handler can be passed after it.
        auto own = start(screen.runBusy(failing, QVariant(), onError));
        QTRY_VERIFY(own->done);
        QCOMPARE(*own->value, false);
        QCOMPARE(handled, QStringList{QStringLiteral("API_NETWORK_FAILED")});
        // Still the one toast from the first run: a handler takes the place of the toast.
        QCOMPARE(prompts->toasts.size(), 1);
    }

    void runBusyLeavesAClosedScreenAlone()
    {
        auto screen = std::make_unique<Screen>(*container);
        Gate gate;
        // The lambda is itself a coroutine, so its reference to the gate lives in the closure and
        // must last as long as the suspended run.
        BusyAction action = [&gate]() -> QCoro::Task<> {
            co_await gate.wait();
            throw ApiException(QStringLiteral("API_NETWORK_FAILED"));
        };
        QStringList handled;
        BusyErrorHandler onError = [&handled](std::exception_ptr) { handled << QStringLiteral("called"); };
        auto guarded = start(screen->runBusy(action));
        // Uses key 1, since a second run under the default key would be refused while the first is
        // held.
        auto withHandler = start(screen->runBusy(action, 1, onError));
        // Both runs are waiting at the gate here. Opening it only afterwards makes both failures
        // arrive after the screen is gone.
        screen.reset();
        gate.open = true;
        QTRY_VERIFY(guarded->done && withHandler->done);
        // The tasks still end and answer false, so code waiting on them is not left hanging.
        QCOMPARE(*guarded->value, false);
        QCOMPARE(*withHandler->value, false);
        QVERIFY(prompts->toasts.isEmpty());
        QVERIFY(handled.isEmpty());
    }

    void windowPromptsWithoutAWindowAnswerDismissed()
    {
        // No UI host and no overlay host: nothing waits for a window that is not there.
        ViewContext headless(nullptr, windowPrompts(), windowNavigator());
        // With no window the answers match a dismissal: false for a confirmation, none for a
        // prompt or a pushed page.
        QVERIFY(!velmora::test::runTask(showConfirm(headless, QStringLiteral("删除"), QStringLiteral("?"))));
        QVERIFY(!velmora::test::runTask(showPromptDialog(headless, QStringLiteral("名字"))).has_value());
        PageRequest page{uiPageUrl(QStringLiteral("PickPeoplePage.qml")), {}};
        QVERIFY(!velmora::test::runTask(windowNavigator()->pushPage(page)).has_value());
    }

    void contextOfAScreenUsesItsContainersPrompts()
    {
        Screen screen(*container);
        ViewContext ctx = ViewContext::of(screen);
        // Compares addresses, so it proves that the context uses the very objects from the
        // container's overrides.
        QCOMPARE(ctx.prompts(), prompts.get());
        QCOMPARE(ctx.navigator(), navigator.get());
        QVERIFY(ctx.mounted());
        auto pushed = start(ctx.navigator()->pushPage(PageRequest{QUrl(QStringLiteral("qrc:/Person.qml")),
                                                                  {{QStringLiteral("userId"), 9}}}));
        QCOMPARE(navigator->pushed.size(), 1u);
        QCOMPARE(navigator->pushed[0].page, QUrl(QStringLiteral("qrc:/Person.qml")));
        // Closing the page with a value is what completes the pending pushPage() task.
        navigator->popWith(QStringLiteral("blocked"));
        QCOMPARE(**pushed->value, QVariant(QStringLiteral("blocked")));
    }
};

QTEST_MAIN(TestUiPrompts)
#include "tst_ui_prompts.moc"
