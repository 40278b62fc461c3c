/*
 * Loads the account's security events one page at a time into a list model. load() clears the last
 * failure and runs loadPage() under the base class's busy flag; loadPage() asks the repository for
 * the events before a cursor, appends the rows and stores the next cursor. A failed load leaves
 * rows and cursor as they were.
 */
#include "pages/account_security_page/security_events_page_state.h"

#include "core/api/api_exception.h"
#include "data/repository.h"
#include "pages/account_security_page/account_security_rules.h"
#include "state/session.h"

#include <QPointer>

namespace velmora {

int SecurityEventsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SecurityEventsModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows out of range as well, so the lookup below stays inside m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const account_security::EventRow &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return row.title;
    case TimeRole:
        return row.time;
    default:
        return {};
    }
}

QHash<int, QByteArray> SecurityEventsModel::roleNames() const
{
    return {{TitleRole, "eventTitle"}, {TimeRole, "eventTime"}};
}

void SecurityEventsModel::append(const std::vector<account_security::EventRow> &rows)
{
    if (rows.empty())
        return;
    // The last row is inclusive, hence the minus one: 10 rows added to 20 are announced as 20 to
    // 29. An empty batch would put the last row before the first, so it returns above.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

SecurityEventsPageState::SecurityEventsPageState(QObject *parent) : PageState(parent)
{
    // showsMore() depends on busy(), so a busy change must also make QML read the properties
    // again. Connected before load() so that the first load's start is reported too.
    connect(this, &PageState::busyChanged, this, &SecurityEventsPageState::changed);
    load();
}

SecurityEventsPageState::SecurityEventsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    connect(this, &PageState::busyChanged, this, &SecurityEventsPageState::changed);
    load();
}

void SecurityEventsPageState::load()
{
    // One load at a time: a second one would carry the same cursor and append the same rows twice.
    if (busy())
        return;
    m_failure = Failure();
    Q_EMIT changed();
    // The cursor is copied when the load starts; the first load has none and sends 0.
    BusyAction action = [this, before = m_nextBefore.value_or(0)]() { return loadPage(before); };
    BusyErrorHandler onError = [this](std::exception_ptr error) {
        m_failure = Failure(std::move(error));
        Q_EMIT changed();
    };
    (void)runBusy(std::move(action), QVariant(), std::move(onError));
}

QCoro::Task<> SecurityEventsPageState::loadPage(qint64 before)
{
    // The page can be destroyed while the answer is awaited, so this pointer is tested before any
    // member is touched again.
    QPointer<SecurityEventsPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    Json query = Json::object();
    query["before"] = before;
    const Json answer = co_await repository->security(QStringLiteral("events"), std::nullopt, std::move(query));
    if (!self || !mounted())
        co_return;
    // A page is taken whole or not at all: an event the list cannot show fails the load
    // (and keeps the cursor, so the retry asks for the same page).
    std::optional<account_security::EventsPage> page = account_security::readEventsPage(answer);
    if (!page)
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("The activity answer is malformed"));
    m_events.append(page->rows);
    m_nextBefore = page->nextBefore;
    // Set only after a page was taken, so a pending or failed first load does not count as an
    // empty list.
    m_loaded = true;
    Q_EMIT changed();
}

} // namespace velmora
