/*
 * Joins the two sides of a scripted UI: the test's calls queue answers, and the coroutines that
 * the client awaits record their request, then take the next answer of their kind. Dialog and
 * sheet answers are functions run on the request that receives them; the other kinds queue plain
 * values. An answer to a waiting request resumes its coroutine inside the test's own call, so the
 * flow may have moved on before that call returns.
 */
#include "support/scripted_ui.h"

#include "ui/forward_sheet.h"

namespace velmora::test {

void ScriptedPrompts::press(const QString &label)
{
    // The label is looked up only when a dialog takes this answer, so the dialog need not exist
    // yet. A missing or disabled label still uses up the answer and reads as a dismissal.
    m_dialogAnswers.push([label](const DialogRequest &r) -> std::optional<QVariant> {
        for (const DialogChoice &a : r.actions) {
            if (a.label == label && a.enabled)
                return a.value;
        }
        return std::nullopt;
    });
}

void ScriptedPrompts::confirm()
{
    m_dialogAnswers.push([](const DialogRequest &r) -> std::optional<QVariant> {
        if (r.actions.empty())
            return std::nullopt;
        // Unlike press, this ignores the enabled flag. With actions Keep and Delete it gives
        // Delete's value and cancel gives Keep's; with a single action both give the same value.
        return r.actions.back().value;
    });
}

void ScriptedPrompts::cancel()
{
    m_dialogAnswers.push([](const DialogRequest &r) -> std::optional<QVariant> {
        if (r.actions.empty())
            return std::nullopt;
        return r.actions.front().value;
    });
}

void ScriptedPrompts::dismissDialog()
{
    m_dialogAnswers.push([](const DialogRequest &) { return std::optional<QVariant>(); });
}

void ScriptedPrompts::dismissAll()
{
    // Answers queued ahead for later requests stay. If a resumed flow opens another request of the
    // same kind, the loop dismisses that one too.
    m_dialogAnswers.answerWaiting([](const DialogRequest &) { return std::optional<QVariant>(); });
    m_sheetAnswers.answerWaiting([](const ActionSheetRequest &) { return std::optional<QVariant>(); });
    m_promptAnswers.answerWaiting(std::nullopt);
    m_peopleAnswers.answerWaiting(std::nullopt);
    m_regionAnswers.answerWaiting(std::nullopt);
    m_fileAnswers.answerWaiting({});
    m_roomAnswers.answerWaiting(std::nullopt);
    m_payAnswers.answerWaiting(std::nullopt);
    m_dateAnswers.answerWaiting(std::nullopt);
    m_timeAnswers.answerWaiting(std::nullopt);
}

void ScriptedPrompts::chooseSheetValue(const QVariant &value)
{
    m_sheetAnswers.push([value](const ActionSheetRequest &r) -> std::optional<QVariant> {
        for (const SheetAction &a : r.actions) {
            if (a.value == value)
                return a.value;
        }
        return std::nullopt;
    });
}

void ScriptedPrompts::cancelSheet()
{
    m_sheetAnswers.push([](const ActionSheetRequest &) { return std::optional<QVariant>(); });
}

void ScriptedPrompts::submitPrompt(std::optional<QString> text)
{
    // An empty optional is itself an answer and uses up one request; without a push the request
    // keeps waiting.
    m_promptAnswers.push(std::move(text));
}

void ScriptedPrompts::pickPeople(std::optional<PeoplePickResult> result)
{
    m_peopleAnswers.push(std::move(result));
}

void ScriptedPrompts::pickRegion(std::optional<RegionSelection> selection)
{
    m_regionAnswers.push(std::move(selection));
}

void ScriptedPrompts::chooseFiles(QStringList paths)
{
    m_fileAnswers.push(std::move(paths));
}

void ScriptedPrompts::chooseRooms(std::optional<std::vector<qint64>> rooms)
{
    m_roomAnswers.push(std::move(rooms));
}

QCoro::Task<bool> ScriptedPrompts::forwardSheet(std::shared_ptr<ForwardSheetState> state)
{
    forwardSheets.push_back(state);
    auto waiter = m_roomAnswers.next();
    const std::optional<std::vector<qint64>> rooms = co_await waiter;
    if (!rooms)
        co_return false;
    // An empty list toggles nothing yet still returns true. A repeated id is toggled twice, and
    // ids are sure to convert exactly only up to 2^53.
    for (qint64 id : *rooms)
        state->toggle(double(id));
    co_return true;
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::paySheet(PaySheetRequest request)
{
    paySheets.push_back(request);
    auto waiter = m_payAnswers.next();
    co_return co_await waiter;
}

QCoro::Task<std::optional<QDate>> ScriptedPrompts::pickDate(DatePickRequest request)
{
    datePicks.push_back(request);
    auto waiter = m_dateAnswers.next();
    const std::optional<QDate> day = co_await waiter;
    // Both ends are inclusive and an invalid bound leaves its side open: for 10 to 20 March, the
    // 20th passes and the 21st gives none.
    if (!day || (request.first.isValid() && *day < request.first) || (request.last.isValid() && *day > request.last))
        co_return std::nullopt;
    co_return day;
}

QCoro::Task<std::optional<QTime>> ScriptedPrompts::pickTime(TimePickRequest request)
{
    timePicks.push_back(request);
    auto waiter = m_timeAnswers.next();
    co_return co_await waiter;
}

QCoro::Task<std::optional<QVariant>> ScriptedPrompts::dialog(DialogRequest request)
{
    // Copied, not moved, because the answer function reads request after the wait.
    dialogs.push_back(request);
    auto waiter = m_dialogAnswers.next();
    DialogAnswer answer = co_await waiter;
    co_return answer(request);
}

QCoro::Task<std::optional<QVariant>> ScriptedPrompts::actionSheet(ActionSheetRequest request)
{
    sheets.push_back(request);
    auto waiter = m_sheetAnswers.next();
    SheetAnswer answer = co_await waiter;
    co_return answer(request);
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::prompt(PromptRequest request)
{
    prompts.push_back(std::move(request));
    auto waiter = m_promptAnswers.next();
    co_return co_await waiter;
}

QCoro::Task<std::optional<PeoplePickResult>> ScriptedPrompts::pickPeople(PeoplePickRequest request)
{
    peoplePicks.push_back(std::move(request));
    auto waiter = m_peopleAnswers.next();
    co_return co_await waiter;
}

QCoro::Task<std::optional<RegionSelection>> ScriptedPrompts::pickRegion(RegionPickRequest request)
{
    regionPicks.push_back(std::move(request));
    auto waiter = m_regionAnswers.next();
    co_return co_await waiter;
}

QCoro::Task<QStringList> ScriptedPrompts::chooseFiles(FileChooserRequest request)
{
    fileChoosers.push_back(std::move(request));
    auto waiter = m_fileAnswers.next();
    co_return co_await waiter;
}

QCoro::Task<std::optional<QVariant>> ScriptedNavigator::pushPage(PageRequest request)
{
    // What the page would own goes when it would have closed.
    std::unique_ptr<QObject> owned(std::exchange(request.owned, nullptr));
    // The recorded request holds a null owned, because that object is deleted when this coroutine
    // ends while the record stays readable.
    pushed.push_back(std::move(request));
    auto waiter = m_answers.next();
    co_return co_await waiter;
}

std::shared_ptr<StartedVoid> start(QCoro::Task<> task)
{
    auto state = std::make_shared<StartedVoid>();
    // State and task are parameters, not captures: the coroutine frame keeps its own parameters,
    // while the lambda object dies when start returns.
    auto drive = [](std::shared_ptr<StartedVoid> s, QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            s->error = std::current_exception();
        }
        // Reached after a failure too, so a test must read error to tell the outcomes apart.
        s->done = true;
    };
    (void)drive(state, std::move(task));
    return state;
}

} // namespace velmora::test
