/*
 * Shows the friend requests held by contactsProvider and sends the user's answers to them. Each
 * provider value sets the page's face and, when it carries a state, replaces the model's rows.
 * Busy flags and error texts live beside the rows in hashes keyed by request id, so they outlast a
 * replacement. respond and open look the request up by id and do nothing when it has gone. An
 * answer runs as a coroutine that marks the row busy, calls the notifier and then clears the mark.
 */
#include "pages/contacts_page/requests_page_state.h"

#include "core/api/api_error_text.h"
#include "l10n/localized_pick.h"
#include "pages/contacts_page/contacts_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/directory.h"
#include "ui/common.h"
#include "ui/person_opener.h"
#include "ui/view_context.h"

namespace velmora {

QVariant RequestsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Contact &r = m_rows[size_t(index.row())].request;
    switch (role) {
    case RequestIdRole:
        // Ids go to QML as doubles, the number type of JavaScript, which is exact up to 2^53;
        // respond and open cast them back to qint64.
        return double(r.id);
    case PersonIdRole:
        return double(r.peerId);
    case TitleRole:
        return r.displayName();
    case SubtitleRole:
        return contacts::requestSubtitle(r, m_rows[size_t(index.row())].chinese);
    case NameRole:
        return r.name;
    case AvatarRole:
        return r.avatar;
    case PendingRole:
        return isPendingRequest(r);
    case BusyRole:
        // A request without an entry reads as false here and as an empty string for ErrorRole, so
        // idle rows need no entries.
        return m_busy.value(r.id);
    case ErrorRole:
        return m_errors.value(r.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> RequestsModel::roleNames() const
{
    return {{RequestIdRole, "requestId"}, {PersonIdRole, "personId"}, {TitleRole, "title"},
            {SubtitleRole, "subtitle"},   {NameRole, "name"},         {AvatarRole, "avatar"},
            {PendingRole, "pending"},     {BusyRole, "busy"},         {ErrorRole, "error"}};
}

void RequestsModel::setRequests(const QList<Contact> &requests, bool chinese)
{
    std::vector<RequestRow> next;
    next.reserve(size_t(requests.size()));
    for (const Contact &c : requests)
        next.push_back(RequestRow{c, chinese});
    // The language flag is part of the row, so the same request under another language compares as
    // a different row.
    applyRows(std::move(next));
}

// Returns a copy, so a caller can hold the request across a suspension while setRequests replaces
// the rows.
std::optional<Contact> RequestsModel::request(qint64 id) const
{
    for (const RequestRow &row : m_rows)
        if (row.request.id == id)
            return row.request;
    return std::nullopt;
}

void RequestsModel::changedRow(qint64 id, QList<int> roles)
{
    // With no matching row nothing is emitted, but the caller's change to the hash stays and shows
    // if a row with that id comes later.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].request.id == id)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), roles);
}

void RequestsModel::setBusy(qint64 id, bool busy)
{
    if (busy)
        m_busy.insert(id, true);
    else
        m_busy.remove(id);
    changedRow(id, {BusyRole});
}

void RequestsModel::setError(qint64 id, const QString &text)
{
    if (text.isEmpty())
        m_errors.remove(id);
    else
        m_errors.insert(id, text);
    changedRow(id, {ErrorRole});
}

RequestsPageState::RequestsPageState(QObject *parent) : PageState(parent), m_model(new RequestsModel(this))
{
    start();
}

RequestsPageState::RequestsPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_model(new RequestsModel(this))
{
    // The model is built in the initialiser list because the callback installed here writes to it.
    start();
}

void RequestsPageState::start()
{
    watch(contactsProvider, [this](const AsyncValue<ContactsState> &value) {
        m_face = asyncFace<ContactsState>(value, [](const ContactsState &s) { return s.requests.isEmpty(); });
        // A value without a state, such as a first load, leaves the present rows in place; only
        // the face changes.
        if (const ContactsState *state = value.valueOrNull())
            m_model->setRequests(state->requests, appShowsChinese());
        Q_EMIT changed();
    });
}

void RequestsPageState::respond(double requestId, bool accept)
{
    if (const std::optional<Contact> request = m_model->request(qint64(requestId)))
        (void)doRespond(*request, accept);
}

QCoro::Task<> RequestsPageState::doRespond(Contact request, bool accept)
{
    const QVariant key = QVariant::fromValue(request.id);
    // The request id is the busy key: a second tap on the same request ends here, while other
    // requests can be answered meanwhile.
    if (isBusy(key))
        co_return;
    // The page may be destroyed while the answer is under way, so code that runs later goes
    // through this guarded pointer and not through this.
    const QPointer<RequestsPageState> self(this);
    // The text of an earlier failure is cleared before the new attempt, so the row doesn't show
    // busy and failed together.
    m_model->setError(request.id, {});
    m_model->setBusy(request.id, true);
    const auto controller = notifier(contactsProvider);
    const qint64 id = request.id;
    BusyAction answer = [controller, request, accept]() -> QCoro::Task<> {
        auto responding = controller->respond(request, accept);
        co_await std::move(responding);
    };
    BusyErrorHandler failed = [self, id](std::exception_ptr error) {
        if (self)
            self->m_model->setError(id, apiErrorText(error));
    };
    auto running = runBusy(std::move(answer), key, std::move(failed));
    co_await std::move(running);
    // Reached after success and after a handled failure alike, so the row is released while any
    // error text set by the handler remains.
    if (self && self->mounted())
        self->m_model->setBusy(id, false);
}

void RequestsPageState::open(double requestId)
{
    if (const std::optional<Contact> request = m_model->request(qint64(requestId)))
        (void)openPersonPage(ViewContext::of(*this), request->avatar, request->name, request->peerId);
}

void RequestsPageState::retry()
{
    runWithErrorToast(notifier(contactsProvider)->refresh(), ViewContext::of(*this));
}

bool RequestsPageState::buttonsBeside(double width, double textScale) const
{
    return contacts::buttonsBeside(width, textScale);
}

void RequestsPageState::back()
{
    const auto router = read(routerProvider);
    // When pop reports that there was nothing to leave, the page goes to the contacts page
    // instead.
    if (router && !router->pop())
        router->go(QStringLiteral("/contacts"));
}

} // namespace velmora
