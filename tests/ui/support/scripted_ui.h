#pragma once

// Prompts and a navigator that tests script: every request is recorded, and an answer given
// ahead of time (or later, while the request waits) decides it. Lets a controller test say
// "confirm", "cancel", pick people or a region, and see which page was pushed.

#include "ui/page_navigator.h"
#include "ui/prompts.h"

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora::test {

// Answers handed to requests in order; a request without an answer waits for the next one.
template <typename A> class Answers {
public:
    void push(A answer)
    {
        if (!m_waiting.empty()) {
            Waiter *w = m_waiting.front();
            m_waiting.pop_front();
            w->answer.emplace(std::move(answer));
            w->handle.resume();
            return;
        }
        m_ready.push_back(std::move(answer));
    }
    int waiting() const { return int(m_waiting.size()); }
    // Every request still waiting gets this answer, the way the window answers what is open
    // when it closes: a suspended request would otherwise keep its caller's coroutines (and,
    // through their view contexts, these prompts) alive past the test.
    void answerWaiting(const A &answer)
    {
        while (!m_waiting.empty())
            push(answer);
    }

    struct Waiter {
        Answers *owner;
        std::optional<A> answer;
        std::coroutine_handle<> handle;
        bool await_ready()
        {
            if (owner->m_ready.empty())
                return false;
            answer.emplace(std::move(owner->m_ready.front()));
            owner->m_ready.pop_front();
            return true;
        }
        void await_suspend(std::coroutine_handle<> h)
        {
            handle = h;
            owner->m_waiting.push_back(this);
        }
        A await_resume() { return std::move(*answer); }
    };
    Waiter next() { return Waiter{this, std::nullopt, {}}; }

private:
    std::deque<A> m_ready;
    std::deque<Waiter *> m_waiting;
};

class ScriptedPrompts final : public Prompts {
public:
    using DialogAnswer = std::function<std::optional<QVariant>(const DialogRequest &)>;
    using SheetAnswer = std::function<std::optional<QVariant>(const ActionSheetRequest &)>;

    std::vector<DialogRequest> dialogs;
    std::vector<ActionSheetRequest> sheets;
    std::vector<PromptRequest> prompts;
    QStringList toasts;
    std::vector<PeoplePickRequest> peoplePicks;
    std::vector<RegionPickRequest> regionPicks;
    std::vector<FileChooserRequest> fileChoosers;
    std::vector<std::shared_ptr<ForwardSheetState>> forwardSheets;
    std::vector<PaySheetRequest> paySheets;
    std::vector<DatePickRequest> datePicks;
    std::vector<TimePickRequest> timePicks;

    // Dialogs: press the action with this label, press the last action (confirm), press the
    // first (cancel), or dismiss without an action.
    void press(const QString &label);
    void confirm();
    void cancel();
    void dismissDialog();
    void chooseSheetValue(const QVariant &value);
    void cancelSheet();
    void submitPrompt(std::optional<QString> text);
    void pickPeople(std::optional<PeoplePickResult> result);
    void pickRegion(std::optional<RegionSelection> selection);
    void chooseFiles(QStringList paths);
    // The forward sheet: tick these rooms in this order and press send, or dismiss (none).
    void chooseRooms(std::optional<std::vector<qint64>> rooms);
    int waitingDialogs() const { return m_dialogAnswers.waiting(); }
    // Dismisses every dialog, sheet, prompt, picker and forward sheet still waiting, as a
    // closed window does; a test that leaves one open calls it before tearing down.
    void dismissAll();
    // The pay sheet: the digits typed, "forgot", or none (closed).
    void answerPaySheet(std::optional<QString> answer) { m_payAnswers.push(std::move(answer)); }
    int waitingPaySheets() const { return m_payAnswers.waiting(); }
    // The date and time dialogs: the day or time chosen, or none (dismissed). A day outside
    // the request's range is answered none, as the dialog refuses it.
    void pickDate(std::optional<QDate> day) { m_dateAnswers.push(std::move(day)); }
    void pickTime(std::optional<QTime> time) { m_timeAnswers.push(std::move(time)); }

    QCoro::Task<std::optional<QVariant>> dialog(DialogRequest request) override;
    QCoro::Task<std::optional<QVariant>> actionSheet(ActionSheetRequest request) override;
    QCoro::Task<std::optional<QString>> prompt(PromptRequest request) override;
    void toast(const QString &text) override { toasts << text; }
    QCoro::Task<std::optional<PeoplePickResult>> pickPeople(PeoplePickRequest request) override;
    QCoro::Task<std::optional<RegionSelection>> pickRegion(RegionPickRequest request) override;
    QCoro::Task<QStringList> chooseFiles(FileChooserRequest request) override;
    QCoro::Task<bool> forwardSheet(std::shared_ptr<ForwardSheetState> state) override;
    QCoro::Task<std::optional<QString>> paySheet(PaySheetRequest request) override;
    QCoro::Task<std::optional<QDate>> pickDate(DatePickRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(TimePickRequest request) override;

private:
    Answers<DialogAnswer> m_dialogAnswers;
    Answers<SheetAnswer> m_sheetAnswers;
    Answers<std::optional<QString>> m_promptAnswers;
    Answers<std::optional<PeoplePickResult>> m_peopleAnswers;
    Answers<std::optional<RegionSelection>> m_regionAnswers;
    Answers<QStringList> m_fileAnswers;
    Answers<std::optional<std::vector<qint64>>> m_roomAnswers;
    Answers<std::optional<QString>> m_payAnswers;
    Answers<std::optional<QDate>> m_dateAnswers;
    Answers<std::optional<QTime>> m_timeAnswers;
};

class ScriptedNavigator final : public Navigator {
public:
    std::vector<PageRequest> pushed;
    void popWith(QVariant value) { m_answers.push(std::optional<QVariant>(std::move(value))); }
    void back() { m_answers.push(std::nullopt); }
    int waiting() const { return m_answers.waiting(); }
    // Every page still shown closes without a value (see ScriptedPrompts::dismissAll).
    void backAll() { m_answers.answerWaiting(std::nullopt); }
    QCoro::Task<std::optional<QVariant>> pushPage(PageRequest request) override;
    int poppedToRoot = 0;
    void popToRoot() override { ++poppedToRoot; }

private:
    Answers<std::optional<QVariant>> m_answers;
};

// A task started now whose outcome the test reads later.
template <typename T> struct Started {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <typename T> std::shared_ptr<Started<T>> start(QCoro::Task<T> task)
{
    auto state = std::make_shared<Started<T>>();
    auto drive = [](std::shared_ptr<Started<T>> s, QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    };
    (void)drive(state, std::move(task));
    return state;
}
struct StartedVoid {
    std::exception_ptr error;
    bool done = false;
};
std::shared_ptr<StartedVoid> start(QCoro::Task<> task);

} // namespace velmora::test
