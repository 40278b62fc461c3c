/*
 * Keeps one paged task list for a role and scope and turns it into card rows. Loads go through
 * `loadPage`, one at a time: a page is fetched from the cursor, merged into the held tasks and
 * people, and `rebuildCards` passes the result to the model, which signals only the rows that
 * differ. Changing the role or scope empties the list and raises a generation number, by which a
 * load still in flight recognises that its answer is outdated. Pulses, and the return from a
 * task's page, load the first page again.
 */
#include "pages/errand/task_list_state.h"

#include "data/errand_repository.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QPointer>
#include <algorithm>

namespace velmora {

TaskListModel::TaskListModel(QObject *parent) : QAbstractListModel(parent) {}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    // Also refuses child indexes and rows past the end, so the access below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TaskCardValue &card = m_cards[std::size_t(index.row())];
    switch (role) {
    case CardRole:
        return QVariant::fromValue(card);
    case TaskIdRole:
        return card.taskId;
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskListModel::roleNames() const
{
    return {{CardRole, "card"}, {TaskIdRole, "taskId"}};
}

// Compares by position and does not detect moves. Going from A, B to X, A, B updates rows 0 and 1
// and inserts row 2; going from 5 cards to 3 removes rows 3 and 4 and then compares rows 0 to 2.
void TaskListModel::setCards(std::vector<TaskCardValue> cards)
{
    const int shared = int(std::min(cards.size(), m_cards.size()));
    if (int(m_cards.size()) > int(cards.size())) {
        beginRemoveRows({}, int(cards.size()), int(m_cards.size()) - 1);
        m_cards.resize(cards.size());
        endRemoveRows();
    }
    for (int i = 0; i < shared; ++i) {
        if (m_cards[std::size_t(i)] == cards[std::size_t(i)])
            continue;
        m_cards[std::size_t(i)] = cards[std::size_t(i)];
        emit dataChanged(index(i), index(i));
    }
    if (cards.size() > m_cards.size()) {
        // The range is inclusive and must be announced before the vector grows: 3 cards becoming 5
        // announces rows 3 to 4.
        beginInsertRows({}, int(m_cards.size()), int(cards.size()) - 1);
        m_cards.insert(m_cards.end(), cards.begin() + qsizetype(m_cards.size()), cards.end());
        endInsertRows();
    }
}

TaskListState::TaskListState(QObject *parent) : PageState(parent), m_model(new TaskListModel(this))
{
    start();
}

TaskListState::TaskListState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new TaskListModel(this))
{
    start();
}

void TaskListState::start()
{
    // New start data only redraws the tasks already held; nothing is fetched.
    watch(errandBootProvider, [this](const AsyncValue<ErrandBoot> &boot) {
        m_boot = boot.hasValue() && !boot.hasError() ? std::optional<ErrandBoot>(boot.value()) : std::nullopt;
        rebuildCards();
    });
    // Read before listening, so only a version that differs from the one at creation causes a
    // reload. A pulse before the first load is just noted, as that load is still to come.
    m_pulseVersion = read(errandPulseProvider).version;
    listen(errandPulseProvider, [this](const ErrandPulse &pulse) {
        if (pulse.version == m_pulseVersion)
            return;
        m_pulseVersion = pulse.version;
        if (m_started)
            reload();
    });
    // The first page once QML has set the role and scope.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_started) {
                m_started = true;
                reload();
            }
        },
        Qt::QueuedConnection);
}

void TaskListState::setRole(const QString &role)
{
    if (role == m_role)
        return;
    m_role = role;
    emit keyChanged();
    restart();
}

void TaskListState::setScope(const QString &scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    emit keyChanged();
    restart();
}

void TaskListState::restart()
{
    // A fresh list: what a load of the old key answers is dropped.
    ++m_generation;
    m_tasks.clear();
    m_people.clear();
    m_nextBefore = 0;
    // Cleared even if an old load is still running, so the new key can load at once. The old load
    // leaves at its generation check without touching these flags.
    m_loading = false;
    m_loaded = false;
    m_resetWaiting = false;
    m_error = nullptr;
    rebuildCards();
    emit changed();
    if (m_started)
        reload();
}

AsyncFace TaskListState::face() const
{
    // Checked before the error: once a page has been loaded, a failed reload keeps the list on
    // view instead of the error face.
    if (m_loaded)
        return {m_tasks.empty() ? AsyncFace::Empty : AsyncFace::Data, {}};
    if (m_error)
        return {AsyncFace::Error, Failure(m_error)};
    return {AsyncFace::Loading, {}};
}

QString TaskListState::emptyText() const
{
    return m_role == QLatin1String("runner") ? localizedPick("还没有接过任务", "You haven't taken a task yet")
                                             : localizedPick("还没有发布过任务", "You haven't posted a task yet");
}

QString TaskListState::emptyIcon() const
{
    return m_role == QLatin1String("runner") ? QStringLiteral("✅") : QStringLiteral("📣");
}

void TaskListState::load(bool reset)
{
    (void)loadPage(reset);
}

void TaskListState::reload()
{
    // With the cursor at 0, `scrolled` asks for no further page until an answer sets it again.
    m_nextBefore = 0;
    load(true);
}

void TaskListState::scrolled(double remaining)
{
    // A cursor of 0 means there is no next page. Overscroll counts as distance 0, so -30 asks for
    // a page just as 399 does, while 400 does not.
    if (m_nextBefore > 0 && !m_loading && std::max(remaining, 0.0) < 400)
        load(false);
}

QCoro::Task<TaskPage> TaskListState::fetch(std::int64_t before)
{
    if (m_loader) {
        auto loading = m_loader(before);
        co_return co_await std::move(loading);
    }
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    auto loading = repository->mine(m_role, m_scope, before);
    co_return co_await std::move(loading);
}

QCoro::Task<> TaskListState::loadPage(bool reset)
{
    if (m_loading) {
        // Kept, not dropped: a pulse or a return from a task during a load is not lost.
        if (reset)
            m_resetWaiting = true;
        co_return;
    }
    m_loading = true;
    m_error = nullptr;
    emit changed();
    // Noted before the wait, to be compared with the current number after it.
    const std::uint64_t generation = m_generation;
    QPointer<TaskListState> self(this);
    std::optional<TaskPage> page;
    std::exception_ptr failure;
    try {
        auto fetching = fetch(reset ? 0 : m_nextBefore);
        page = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // The guarded pointer must be tested first: the members below belong to an object that may
    // have been destroyed during the wait.
    if (!self || !self->mounted() || generation != m_generation)
        co_return;
    if (page) {
        // Cleared only now that the first page has arrived, so the old rows stay visible during a
        // reload and survive a failed one. People are kept, and newer entries replace those with
        // the same id.
        if (reset)
            m_tasks.clear();
        m_tasks.insert(m_tasks.end(), page->list.begin(), page->list.end());
        for (auto &[id, person] : page->people)
            m_people[id] = person;
        m_nextBefore = page->nextBefore;
        m_loaded = true;
        rebuildCards();
    } else {
        m_error = failure;
    }
    m_loading = false;
    emit changed();
    if (reset)
        emit refreshed();
    // Runs after `m_loading` is cleared, or the reload would only set the flag again. Several
    // resets asked for during one load end in a single reload.
    if (m_resetWaiting) {
        m_resetWaiting = false;
        reload();
    }
}

// Makes one card per task in the same order, which lets `open` use a model row as an index into
// `m_tasks`. Missing start data or an unknown publisher is passed on as null.
void TaskListState::rebuildCards()
{
    const bool zh = appShowsChinese();
    const QString tag = AppLocale::instance().language();
    std::vector<TaskCardValue> cards;
    cards.reserve(m_tasks.size());
    for (const ErrandTask &task : m_tasks) {
        const auto person = m_people.find(task.publisherId);
        cards.push_back(taskCardOf(task, m_boot ? &*m_boot : nullptr,
                                   person == m_people.end() ? nullptr : &person->second, zh, tag));
    }
    m_model->setCards(std::move(cards));
}

void TaskListState::open(int row)
{
    if (row < 0 || row >= int(m_tasks.size()))
        return;
    (void)openTask(m_tasks[std::size_t(row)].id);
}

QCoro::Task<> TaskListState::openTask(std::int64_t taskId)
{
    QPointer<TaskListState> self(this);
    auto pushing = pushNamedPage(ViewContext::of(*this), QStringLiteral("task-detail"),
                                 {{QStringLiteral("taskId"), qint64(taskId)}});
    co_await std::move(pushing);
    // The list may have gone while the task's page was open; if it is still there it reloads,
    // whether or not the task changed.
    if (self && self->mounted())
        self->reload();
}

} // namespace velmora
