/*
 * Runs the page of one errand task: it loads the task by id, derives texts, buttons and file lists
 * from it, and carries out the action the user taps. A loaded task and an answered action both
 * replace the held copy through show(), and rebuild() then derives the rest and emits changed().
 * Actions come in by name through runAction(), ask for what they need in a dialog or another page,
 * and end in actionStep(), which shows the answer and bumps the errand pulse. That pulse also
 * makes this page reload. After a wait, the coroutines check that the page still exists and is
 * mounted before touching it.
 */
#include "pages/errand/task_detail_page_state.h"

#include "core/format/format.h"
#include "data/errand_repository.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "platform/dialer.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace velmora {

namespace {

const QString kOfflinePhoneHint = QStringLiteral("请填写联系电话，发布人接单后可见");

// One text serves as the hint of the phone prompt and as the toast that refuses an empty number in
// accept(), so the two stay the same.
QString offlinePhoneHint()
{
    return localizedPick(kOfflinePhoneHint, QStringLiteral("Enter a phone number; the poster sees it after you take the task"));
}

} // namespace

// The three file models are children of the page and live as long as it does; rebuild() swaps
// their contents, not the objects. The review state starts null because reviewTask() makes a new
// one for each review.
TaskDetailPageState::TaskDetailPageState(QObject *parent)
    : PageState(parent), m_brief(new TaskFilesModel(this)), m_delivery(new TaskFilesModel(this)),
      m_dispute(new TaskFilesModel(this)), m_review(nullptr)
{
    start();
}

TaskDetailPageState::TaskDetailPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_brief(new TaskFilesModel(this)), m_delivery(new TaskFilesModel(this)),
      m_dispute(new TaskFilesModel(this)), m_review(nullptr)
{
    start();
}

// Shared by both constructors. The boot subscription feeds what rebuild() derives, and the pulse
// subscription refetches the task.
void TaskDetailPageState::start()
{
    watch(errandBootProvider, [this](const AsyncValue<ErrandBoot> &value) {
        // A boot value that carries an error counts as none, so boot() gives null and the page is
        // rebuilt without it.
        m_boot = value.hasValue() && !value.hasError() ? std::optional<ErrandBoot>(value.value()) : std::nullopt;
        rebuild();
    });
    listen(errandPulseProvider, [this](const ErrandPulse &pulse) {
        // With task 7 open, a pulse for task 5 is ignored, while one for task 7 or one naming no
        // task reloads the page.
        if (pulse.taskId && *pulse.taskId != m_taskId)
            return;
        // Until setTaskId() has given a real id there is nothing to fetch.
        if (m_taskId > 0)
            reload();
    });
    m_dial = [](QString number) { return Dialer::dial(std::move(number)); };
}

// Switching tasks drops the old task and its error first, so face() reads Loading until the new
// answer arrives. The id is set before reload(), because load() takes it from m_taskId.
void TaskDetailPageState::setTaskId(qint64 id)
{
    if (id == m_taskId)
        return;
    m_taskId = id;
    m_task.reset();
    m_loadError = nullptr;
    emit taskIdChanged();
    rebuild();
    reload();
}

// The order matters: a held task wins over a stored error, so a failed reload leaves the page on
// its data.
AsyncFace TaskDetailPageState::face() const
{
    if (m_task)
        return {AsyncFace::Data, {}};
    if (m_loadError)
        return {AsyncFace::Error, Failure(m_loadError)};
    return {AsyncFace::Loading, {}};
}

// Points into m_boot, so use it at once and don't keep it across a wait: the boot subscription may
// replace the value.
const ErrandBoot *TaskDetailPageState::boot() const
{
    return m_boot ? &*m_boot : nullptr;
}

void TaskDetailPageState::reload()
{
    (void)load();
}

// Fetches the current task and shows it. Several loads can run at once, from setTaskId() and from
// pulses, so each remembers the id it was started for.
QCoro::Task<> TaskDetailPageState::load()
{
    QPointer<TaskDetailPageState> self(this);
    const qint64 id = m_taskId;
    try {
        const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
        auto loading = repository->detail(id);
        ErrandTask task = co_await std::move(loading);
        // Drops an answer that came too late: if task 5 was asked for and the page has since moved
        // to task 7, the answer for 5 must not overwrite it.
        if (!self || !self->mounted() || id != self->m_taskId)
            co_return;
        self->m_loadError = nullptr;
        self->show(std::move(task));
    } catch (...) {
        // The same test guards the failure, or an error from the former task would show on the new
        // one.
        if (!self || !self->mounted() || id != self->m_taskId)
            co_return;
        // A task already shown stays; only a page with nothing shows the failure.
        self->m_loadError = std::current_exception();
        emit self->changed();
    }
}

void TaskDetailPageState::show(ErrandTask task)
{
    m_task = std::move(task);
    rebuild();
}

// Derives the page's values from m_task and m_boot, so it has to run after either changes. It ends
// with changed() on both branches.
void TaskDetailPageState::rebuild()
{
    if (m_task) {
        const bool zh = appShowsChinese();
        m_detail = errand::taskDetailOf(*m_task, boot(), zh, AppLocale::instance().language());
        m_actions = errand::actionButtons(*m_task, zh);
        m_brief->setFiles(errand::filesOfStage(*m_task, QStringLiteral("brief")));
        // An empty role means the viewer has no part in the task. Such a viewer gets the brief
        // files, but the delivery and dispute lists are set empty; the dispute list also needs a
        // dispute on the task.
        const bool party = !m_task->role.isEmpty();
        m_delivery->setFiles(party ? errand::filesOfStage(*m_task, QStringLiteral("delivery"))
                                   : std::vector<ErrandFileRef>{});
        m_dispute->setFiles(party && m_task->dispute ? errand::filesOfStage(*m_task, QStringLiteral("dispute"))
                                                     : std::vector<ErrandFileRef>{});
    } else {
        m_detail = {};
        m_actions = {};
    }
    emit changed();
}

void TaskDetailPageState::runAction(const QString &name)
{
    (void)runActionFlow(name);
}

// The name is taken by value because the coroutine can outlive the string that runAction() was
// given by reference.
QCoro::Task<> TaskDetailPageState::runActionFlow(QString name)
{
    if (!m_task || busy())
        co_return;
    QPointer<TaskDetailPageState> self(this);
    // The whole flow, from the tap to the answer, holds the busy mark: a second tap opens nothing.
    auto running = runBusy([self, name]() -> QCoro::Task<> {
        if (!self || !self->m_task)
            co_return;
        // Works on a copy, since a pulse can reload and replace m_task while a dialog is open.
        const ErrandTask task = *self->m_task;
        const ViewContext context = ViewContext::of(*self);
        // The container is reached through a plain pointer so that it stays usable when the page
        // has gone; it must outlive the flow.
        ProviderContainer *owner = &self->container();
        const auto repository = [owner] { return owner->read(errandRepositoryProvider); };
        // Turns a repository call that yields a task into the optional form actionStep() takes.
        // The deliver, dispute and review steps need that form because they can end without a
        // task.
        const auto answered = [](QCoro::Task<ErrandTask> call) -> QCoro::Task<std::optional<ErrandTask>> {
            co_return co_await std::move(call);
        };
        if (name == QLatin1String("accept")) {
            auto accepting = self->accept();
            co_await std::move(accepting);
        } else if (name == QLatin1String("cancel")) {
            PromptRequest request;
            request.title = localizedPick("取消任务", "Cancel task");
            request.hint = localizedPick("取消原因（选填）", "Reason (optional)");
            request.maxLength = 200;
            std::optional<QString> reason;
            if (Prompts *prompts = context.prompts()) {
                auto asking = prompts->prompt(request);
                reason = co_await std::move(asking);
            }
            // No value means the prompt was dismissed or there were no prompts, and nothing is
            // cancelled. An empty reason is still a value and goes on: the reason is optional.
            if (!reason || !self || !self->mounted())
                co_return;
            auto step = self->actionStep(
                [=] { return answered(repository()->cancel(task.id, reason->trimmed())); },
                localizedPick("已取消，冻结的钱已退回钱包", "Cancelled. The held money is back in your wallet"));
            co_await std::move(step);
        } else if (name == QLatin1String("abandon")) {
            ConfirmOptions options;
            options.danger = true;
            options.title = localizedPick("放弃任务", "Give up");
            auto asking = showConfirm(context, localizedPick("放弃任务", "Give up"),
                                      localizedPick("放弃后任务会重新回到大厅，确定放弃吗？",
                                                    "The task goes back to the hall. Give it up?"),
                                      options);
            const bool confirmed = co_await std::move(asking);
            if (!confirmed || !self || !self->mounted())
                co_return;
            auto step = self->actionStep([=] { return answered(repository()->abandon(task.id)); },
                                         localizedPick("已放弃", "Given up"));
            co_await std::move(step);
        } else if (name == QLatin1String("deliver")) {
            auto step = self->actionStep([context, owner, task] { return openDeliverPage(context, *owner, task); },
                                         localizedPick("已提交，等待发布人确认", "Sent. Waiting for the poster to confirm"));
            co_await std::move(step);
        } else if (name == QLatin1String("dispute")) {
            auto step = self->actionStep([context, owner, task] { return openDisputePage(context, *owner, task); },
                                         localizedPick("已提交，平台会尽快处理", "Sent. The platform will look into it soon"));
            co_await std::move(step);
        } else if (name == QLatin1String("confirm")) {
            // Without a boot the list is empty, and the confirm message is built without currency
            // data.
            const std::vector<ErrandCurrency> currencies = self->m_boot ? self->m_boot->currencies
                                                                        : std::vector<ErrandCurrency>{};
            ConfirmOptions options;
            options.danger = false;
            options.title = localizedPick("确认完成", "Confirm done");
            auto asking = showConfirm(context, localizedPick("确认完成", "Confirm done"),
                                      errand::confirmMessage(task, currencies, appShowsChinese()), options);
            const bool confirmed = co_await std::move(asking);
            if (!confirmed || !self || !self->mounted())
                co_return;
            auto step = self->actionStep([=] { return answered(repository()->confirm(task.id)); },
                                         localizedPick("已确认，款项已付给接单人", "Confirmed. The runner has been paid"));
            co_await std::move(step);
        } else if (name == QLatin1String("review")) {
            // The step holds a guarded pointer to the page, as the review dialog belongs to the
            // page and can't be opened without it.
            QPointer<TaskDetailPageState> page = self;
            auto step = self->actionStep(
                [page]() -> QCoro::Task<std::optional<ErrandTask>> {
                    if (!page)
                        co_return std::nullopt;
                    auto reviewing = page->reviewTask();
                    co_return co_await std::move(reviewing);
                },
                localizedPick("评价成功", "Review sent"));
            co_await std::move(step);
        }
        // Any other name is a button that does nothing.
    });
    co_await std::move(running);
}

// Runs one action and publishes its result; an empty answer ends it silently. The call is taken by
// value so that its closure stays alive in this frame while the coroutine it started still reads
// its captures.
QCoro::Task<> TaskDetailPageState::actionStep(TaskCall call, QString successText)
{
    QPointer<TaskDetailPageState> self(this);
    ProviderContainer *owner = &container();
    std::optional<ErrandTask> answered;
    try {
        auto calling = call();
        answered = co_await std::move(calling);
    } catch (...) {
        // The service may have carried it out: the pulse shows what it holds now, here (also
        // behind a form), in the lists and in the wallet.
        if (!isClientError(std::current_exception()))
            owner->notifier(errandPulseProvider)->bump();
        // Rethrown so that the failure leaves the step and reaches runBusy() through the flow; the
        // success toast below is skipped.
        throw;
    }
    if (!answered || !self || !self->mounted())
        co_return;
    // The answered task is shown before the pulse goes out, so the page already has the new state
    // when the pulse sets off a reload.
    self->show(std::move(*answered));
    owner->notifier(errandPulseProvider)->bump();
    if (Prompts *prompts = ViewContext::of(*self).prompts())
        prompts->toast(successText);
}

// Takes the task in up to two stages: an identity check where the task needs one, then the phone
// prompt. It reads m_task without a test, so the caller must have made sure a task is held, as
// runActionFlow() does.
QCoro::Task<> TaskDetailPageState::accept()
{
    QPointer<TaskDetailPageState> self(this);
    const ErrandTask task = *m_task;
    const ViewContext context = ViewContext::of(*this);
    ProviderContainer *owner = &container();
    if (errand::needsVerification(task, boot())) {
        auto reading = owner->read(errandRepositoryProvider)->verifyStatus();
        const VerifyStatus status = co_await std::move(reading);
        if (!self || !self->mounted())
            co_return;
        // Any state but approved ends the attempt here. With "pending" the dialog just informs;
        // with another state, confirming opens the verify page. Either way the user has to tap
        // accept again afterwards.
        if (!status.isApproved()) {
            const bool pending = status.state == QLatin1String("pending");
            ConfirmOptions options;
            options.danger = false;
            options.title = localizedPick("需要实名认证", "Identity verification needed");
            auto asking = showConfirm(
                context, pending ? localizedPick("确定", "OK") : localizedPick("去认证", "Verify"),
                pending ? localizedPick("你的实名认证正在审核，通过后就可以接单。",
                                        "Your verification is being reviewed. You can take tasks once it's approved.")
                        : localizedPick("为了双方安全，接单和提现前需要完成实名认证。",
                                        "For both sides' safety, verify your identity before taking tasks or withdrawing."),
                options);
            const bool confirmed = co_await std::move(asking);
            if (confirmed && !pending && self && self->mounted()) {
                auto verifying = pushNamedPage(context, QStringLiteral("verify"));
                co_await std::move(verifying);
            }
            co_return;
        }
    }
    PromptRequest request;
    request.title = localizedPick("接单", "Take this task");
    request.hint = task.isOnline() ? localizedPick("联系电话（选填）", "Phone number (optional)") : offlinePhoneHint();
    request.maxLength = 20;
    std::optional<QString> phone;
    if (Prompts *prompts = context.prompts()) {
        auto asking = prompts->prompt(request);
        phone = co_await std::move(asking);
    }
    if (!phone || !self || !self->mounted())
        co_return;
    const QString number = phone->trimmed();
    // The number is tested after trimming, so three spaces count as empty. An offline task then
    // gets the toast and nothing is sent; an online task goes on with an empty number.
    if (!task.isOnline() && number.isEmpty()) {
        if (Prompts *prompts = context.prompts())
            prompts->toast(offlinePhoneHint());
        co_return;
    }
    auto step = actionStep(
        [owner, id = task.id, number]() -> QCoro::Task<std::optional<ErrandTask>> {
            auto accepting = owner->read(errandRepositoryProvider)->accept(id, number);
            co_return co_await std::move(accepting);
        },
        localizedPick("已接单，请按时完成", "Taken. Please finish it in time"));
    co_await std::move(step);
}

// Asks the view for a review through reviewRequested() and waits for the result object to be
// answered. It gives no task when the dialog is declined or the page goes away, which actionStep()
// takes as nothing done.
QCoro::Task<std::optional<ErrandTask>> TaskDetailPageState::reviewTask()
{
    QPointer<TaskDetailPageState> self(this);
    const std::int64_t id = m_task ? m_task->id : 0;
    ProviderContainer *owner = &container();
    // One review state exists at a time. The former one is removed here, not when its dialog ends;
    // on the first review the pointer is null and delete does nothing.
    delete m_review;
    m_review = new ReviewDialogState(this);
    QPointer<ReviewDialogState> input = m_review;
    auto *result = new QelOverlayResult(this);
    emit reviewRequested(result, m_review);
    auto waiting = awaitOverlayResult(result);
    const QVariant answer = co_await std::move(waiting);
    // The input is guarded as well as the page, because its rating and text are read after the
    // wait.
    if (!self || !self->mounted() || !input)
        co_return std::nullopt;
    result->deleteLater();
    // An invalid or false answer converts to false, so a dialog closed without a yes sends no
    // review.
    if (!answer.toBool())
        co_return std::nullopt;
    auto sending = owner->read(errandRepositoryProvider)->review(id, input->rating(), input->content().trimmed());
    co_return co_await std::move(sending);
}

void TaskDetailPageState::copyPhone(const QString &number)
{
    // The clipboard belongs to QGuiApplication; under a plain QCoreApplication the cast gives null
    // and the clipboard is not touched.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(number);
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(localizedPick("已复制", "Copied"));
}

void TaskDetailPageState::callPhone(const QString &number)
{
    (void)call(number);
}

// Dials through m_dial, which start() points at the platform dialer. A false result leads to the
// toast that suggests copying the number; a started call needs no message.
QCoro::Task<> TaskDetailPageState::call(QString number)
{
    QPointer<TaskDetailPageState> self(this);
    auto dialling = m_dial(errand::dialNumber(number));
    const bool dialled = co_await std::move(dialling);
    if (dialled || !self || !self->mounted())
        co_return;
    if (Prompts *prompts = ViewContext::of(*self).prompts())
        prompts->toast(localizedPick("这台设备不能直接拨号，请复制号码后拨打", "This device can't dial. Copy the number instead"));
}

} // namespace velmora
