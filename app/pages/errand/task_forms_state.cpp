/*
 * Runs the forms that finish, dispute or rate an errand task. An opener makes the page's state
 * together with a shared answer slot, pushes the page and waits; `submit` checks the input and
 * passes a repository call to `send`, which runs it under the busy run, fills the slot and asks
 * the page to close. The opener then returns the slot's content, which is still empty if the form
 * was left without a completed send. The review input has no call of its own and only holds its
 * values.
 */
#include "pages/errand/task_forms_state.h"

#include "core/format/format.h"
#include "core/format/money.h"
#include "data/errand_repository.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

namespace {

// Used while the start data is not loaded, has failed or gives a limit below 1.
constexpr int kDefaultFilesPerStage = 9;

// Takes over `state`: it is deleted here when no page has that name, otherwise it goes into the
// request with the page. The slot is read only after the push has ended, through this coroutine's
// own share of it, so it does not matter whether the state still exists by then.
QCoro::Task<std::optional<ErrandTask>> openTaskForm(ViewContext context, QString pageName, TaskFormState *state,
                                                    TaskAnswer answer)
{
    std::optional<PageContent> page = namedPage(pageName);
    if (!page) {
        delete state;
        co_return std::nullopt;
    }
    page->properties.insert(QStringLiteral("pageState"), QVariant::fromValue(static_cast<QObject *>(state)));
    PageRequest request{page->page, std::move(page->properties), state};
    auto pushing = pushPage(std::move(context), std::move(request));
    co_await std::move(pushing);
    co_return *answer;
}

} // namespace

TaskFormState::TaskFormState(ProviderContainer &container, ErrandTask task, TaskAnswer answer, QObject *parent)
    : PageState(container, parent), m_task(std::move(task)), m_answer(std::move(answer))
{
}

int TaskFormState::maxFiles() const
{
    const AsyncValue<ErrandBoot> boot = read(errandBootProvider);
    if (!boot.hasValue() || boot.hasError() || boot.value().filesPerStage < 1)
        return kDefaultFilesPerStage;
    // Capped at 99 before narrowing to int: a limit of 120 gives 99, a limit of 0 has already
    // given 9 above.
    return int(std::min<std::int64_t>(boot.value().filesPerStage, 99));
}

void TaskFormState::attachUploads(UploadFieldState *field)
{
    if (!field)
        return;
    m_field = field;
    // The field keeps this callback, so it holds a guarded pointer and does nothing once the form
    // is gone.
    QPointer<TaskFormState> self(this);
    field->setOnChange([self](const PickedUploads &list) {
        if (self)
            self->m_uploads = list;
    });
    // The callback reports later changes; this copy takes in what the field already holds.
    m_uploads = field->uploads();
}

void TaskFormState::send(std::function<QCoro::Task<ErrandTask>()> call)
{
    (void)sendNow(std::move(call));
}

// The form can be destroyed while the request runs. The container is therefore captured by itself,
// so that the failure branch can move the pulse without going through the form.
QCoro::Task<> TaskFormState::sendNow(std::function<QCoro::Task<ErrandTask>()> call)
{
    QPointer<TaskFormState> self(this);
    ProviderContainer *owner = &container();
    auto running = runBusy([self, owner, call]() -> QCoro::Task<> {
        std::optional<ErrandTask> answered;
        try {
            auto sending = call();
            answered = co_await std::move(sending);
        } catch (...) {
            // A client error moves no pulse; after other failures the outcome is uncertain, so the
            // lists and pages listening to the pulse load again. The rethrow leaves the error
            // itself to `runBusy`.
            if (!isClientError(std::current_exception()))
                owner->notifier(errandPulseProvider)->bump();
            throw;
        }
        // With the form gone or unmounted the slot stays empty and no close is requested.
        // Otherwise the slot is filled before the signal, because closing lets the opener read it.
        if (!self || !self->mounted())
            co_return;
        *self->m_answer = std::move(answered);
        emit self->closeRequested();
    });
    co_await std::move(running);
}

DeliverPageState::DeliverPageState(ProviderContainer &container, ErrandTask task, TaskAnswer answer, QObject *parent)
    : TaskFormState(container, std::move(task), std::move(answer), parent)
{
}

void DeliverPageState::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    emit changed();
}

void DeliverPageState::setGoodsCost(const QString &cost)
{
    const QString kept = amountInput(cost);
    // Skips the signal only if the text also came through the filter unchanged. With "12" stored
    // and "12x" typed, a filter that drops the "x" gives "12" again; the signal is still sent so
    // the input field returns to the stored text.
    if (kept == m_goodsCost && kept == cost)
        return;
    m_goodsCost = kept;
    emit changed();
}

QString DeliverPageState::goodsLine() const
{
    const AsyncValue<ErrandBoot> boot = read(errandBootProvider);
    const std::vector<ErrandCurrency> currencies =
        boot.hasValue() && !boot.hasError() ? boot.value().currencies : std::vector<ErrandCurrency>{};
    return localizedPick("按小票填写，不能超过商品预算 ", "From the receipt, up to the goods budget of ") +
           formatAmount(m_task.goodsBudget, m_task.currency, currencies);
}

// The checks run in order and the first that fails ends the submit: the uploads, then a note or at
// least one file, then the goods cost for a task that has goods.
void DeliverPageState::submit()
{
    Prompts *prompts = ViewContext::of(*this).prompts();
    const std::optional<std::vector<std::int64_t>> ids = uploadedFileIds(prompts, m_uploads);
    if (!ids)
        return;
    const QString note = m_note.trimmed();
    const auto toast = [prompts](const char *zh, const char *en) {
        if (prompts)
            prompts->toast(localizedPick(zh, en));
    };
    if (note.isEmpty() && ids->empty())
        return toast("请填写完成说明或上传凭证", "Describe what you did or add evidence");
    // Stays none for a task without goods, which is distinct from an entered "0".
    std::optional<QString> goods;
    if (hasGoods()) {
        if (m_goodsCost.trimmed().isEmpty())
            return toast("请填写实际商品费，没有花费就填 0", "Enter what the goods cost; 0 if nothing");
        goods = m_goodsCost.trimmed();
    }
    ProviderContainer *owner = &container();
    const std::int64_t id = m_task.id;
    // The call holds copies of the input and no pointer to the form, so edits or a closed page
    // cannot change what is sent.
    send([owner, id, note, goods, files = *ids]() {
        const std::shared_ptr<ErrandRepository> repository = owner->read(errandRepositoryProvider);
        return repository->deliver(id, note, goods, files);
    });
}

DisputePageState::DisputePageState(ProviderContainer &container, ErrandTask task, TaskAnswer answer, QObject *parent)
    : TaskFormState(container, std::move(task), std::move(answer), parent)
{
}

void DisputePageState::setStatement(const QString &statement)
{
    if (statement == m_statement)
        return;
    m_statement = statement;
    emit changed();
}

void DisputePageState::submit()
{
    Prompts *prompts = ViewContext::of(*this).prompts();
    const std::optional<std::vector<std::int64_t>> ids = uploadedFileIds(prompts, m_uploads);
    if (!ids)
        return;
    const QString statement = m_statement.trimmed();
    // Counted after trimming, in UTF-16 units: "  abcd  " counts as 4 and is refused.
    if (statement.size() < 5) {
        if (prompts)
            prompts->toast(localizedPick("请至少写 5 个字说明情况", "Write at least 5 characters"));
        return;
    }
    ProviderContainer *owner = &container();
    const std::int64_t id = m_task.id;
    send([owner, id, statement, files = *ids]() {
        const std::shared_ptr<ErrandRepository> repository = owner->read(errandRepositoryProvider);
        return repository->dispute(id, statement, files);
    });
}

void ReviewDialogState::setRating(int rating)
{
    // Clamped before the comparison, so 0 becomes 1, and 9 on a rating of 5 changes nothing and
    // sends no signal.
    rating = std::clamp(rating, 1, 5);
    if (rating == m_rating)
        return;
    m_rating = rating;
    emit changed();
}

void ReviewDialogState::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    emit changed();
}

QCoro::Task<std::optional<ErrandTask>> openDeliverPage(ViewContext context, ProviderContainer &container,
                                                       ErrandTask task)
{
    // Shared between the form's state, which writes it, and this coroutine, which reads it after
    // the page has closed.
    auto answer = std::make_shared<std::optional<ErrandTask>>();
    auto *state = new DeliverPageState(container, std::move(task), answer);
    auto opening = openTaskForm(std::move(context), QStringLiteral("task-deliver"), state, answer);
    co_return co_await std::move(opening);
}

QCoro::Task<std::optional<ErrandTask>> openDisputePage(ViewContext context, ProviderContainer &container,
                                                       ErrandTask task)
{
    auto answer = std::make_shared<std::optional<ErrandTask>>();
    auto *state = new DisputePageState(container, std::move(task), answer);
    auto opening = openTaskForm(std::move(context), QStringLiteral("task-dispute"), state, answer);
    co_return co_await std::move(opening);
}

} // namespace velmora
