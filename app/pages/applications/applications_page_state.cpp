/*
 * Drives the application list in three modes: followed applications, a search among them, and the
 * workbench of managed ones. load() fetches a page from the service for the workbench or from the
 * local store otherwise, and show() hands the rows to the model. Every load and every edit of the
 * search text raises m_generation, which makes answers to earlier loads void. Unfollowing and
 * answering invitations go through the base class's submit and load the list again on success, as
 * does returning from a page opened here.
 */
#include "pages/applications/applications_page_state.h"

#include "core/api/api_exception.h"
#include "core/format/labels.h"
#include "data/application_directory.h"
#include "data/applications_repository.h"
#include "data/local/application_store.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/applications.h"
#include "state/session.h"
#include "ui/page_navigator.h"
#include "ui/search_text.h"
#include "ui/view_context.h"

#include <QPointer>
#include <QUrl>

namespace velmora {

namespace {

// Encodes one path segment: "a/b" becomes "a%2Fb", so an id cannot add segments to the route.
QString pathPart(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// What a route of an item looks like, to ask the router whether its page exists.
const QString kManageProbe = QStringLiteral("/applications/manage/1");
// These probes must keep the shape of the paths built in openItem, or itemsOpen() would answer for
// a different route.
const QString kPublicProbe = QStringLiteral("/applications/a00000000000000000000");
const QString kApplyPage = QStringLiteral("application-apply");

} // namespace

// Everything is worked out from the row alone, which carries the query, language and colour next
// to the item. A change in one of these shows only after setItems has built the rows again.
QVariant DirectoryItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const DirectoryItemRow &row = m_rows[size_t(index.row())];
    const Json &item = row.item;
    switch (role) {
    case ItemIdRole:
        // QML numbers are doubles, which hold integers exactly up to 2^53; openItem and unfollow
        // turn the value back into a qint64.
        return double(row.key());
    case PublicIdRole:
        return jsonText(jsonField(item, "public_id"));
    case NameRole:
        return jsonText(jsonField(item, "name"));
    case StyledNameRole:
        return row.query.trimmed().isEmpty()
                   ? QString()
                   : highlightMatches(jsonText(jsonField(item, "name")), row.query.trimmed(), row.highlight);
    case AvatarRole:
        return jsonText(jsonField(item, "avatar"));
    case SeedRole:
        return double(row.key());
    case DescriptionRole:
        return jsonText(jsonField(item, "description"));
    case RoleLabelRole:
        return applications::applicationRoleLabel(jsonText(jsonField(item, "role")), row.chinese);
    case StateLabelRole:
        return reviewStatusLabel(row.chinese, jsonText(jsonField(item, "state")));
    case StateActiveRole:
        return jsonText(jsonField(item, "state")) == QLatin1String("active");
    default:
        return {};
    }
}

// A role answered in data() also needs its name here, since delegates reach it by that name.
QHash<int, QByteArray> DirectoryItemsModel::roleNames() const
{
    return {{ItemIdRole, "itemId"},       {PublicIdRole, "publicId"},       {NameRole, "name"},
            {StyledNameRole, "styledName"}, {AvatarRole, "avatar"},       {SeedRole, "seed"},
            {DescriptionRole, "description"}, {RoleLabelRole, "roleLabel"}, {StateLabelRole, "stateLabel"},
            {StateActiveRole, "stateActive"}};
}

void DirectoryItemsModel::setItems(const std::vector<Json> &items, const QString &query, bool workbench, bool chinese,
                                   const QColor &highlight)
{
    std::vector<DirectoryItemRow> next;
    QSet<qint64> seen;
    for (const Json &item : items) {
        // Ids below 1 are dropped too, and the first of equal ids wins: 5, 0, 5, 7 gives the rows
        // 5 and 7.
        DirectoryItemRow row{item, query, workbench, chinese, highlight};
        // One row per id: a page that repeats an application shows it once.
        if (row.key() < 1 || seen.contains(row.key()))
            continue;
        seen.insert(row.key());
        next.push_back(std::move(row));
    }
    applyRows(std::move(next));
}

// Returns nullopt for an id that is no longer shown, which callers must expect when a tap arrives
// after the rows were replaced.
std::optional<Json> DirectoryItemsModel::item(qint64 id) const
{
    for (const DirectoryItemRow &row : m_rows)
        if (row.key() == id)
            return row.item;
    return std::nullopt;
}

QVariant InvitationsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const InvitationRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case InvitationIdRole:
        return double(row.key());
    case NameRole:
        return jsonText(jsonField(row.invitation, "name"));
    case RoleLineRole:
        return applications::invitationRoleLine(row.invitation, row.chinese);
    default:
        return {};
    }
}

QHash<int, QByteArray> InvitationsModel::roleNames() const
{
    return {{InvitationIdRole, "invitationId"}, {NameRole, "name"}, {RoleLineRole, "roleLine"}};
}

void InvitationsModel::setInvitations(const std::vector<Json> &invitations, bool chinese)
{
    std::vector<InvitationRow> next;
    QSet<qint64> seen;
    for (const Json &invitation : invitations) {
        InvitationRow row{invitation, chinese};
        // The first invitation of an id wins; unlike setItems, this does not drop ids below 1.
        if (seen.contains(row.key()))
            continue;
        seen.insert(row.key());
        next.push_back(std::move(row));
    }
    applyRows(std::move(next));
}

std::optional<Json> InvitationsModel::invitation(qint64 id) const
{
    for (const InvitationRow &row : m_rows)
        if (row.key() == id)
            return row.invitation;
    return std::nullopt;
}

DirectoryState::DirectoryState(QObject *parent)
    : ApplicationState(parent), m_items(new DirectoryItemsModel(this)), m_invitations(new InvitationsModel(this))
{
    // showEmpty() reads the base's error(), which is announced by commandChanged, so that signal
    // is passed on for the properties here.
    connect(this, &ApplicationState::commandChanged, this, &DirectoryState::changed);
}

DirectoryState::DirectoryState(ProviderContainer &container, QObject *parent)
    : ApplicationState(container, parent), m_items(new DirectoryItemsModel(this)),
      m_invitations(new InvitationsModel(this))
{
    connect(this, &ApplicationState::commandChanged, this, &DirectoryState::changed);
}

// QML calls this after the initial properties are set, so the mode is known when start() chooses
// its listeners.
void DirectoryState::componentComplete()
{
    start();
}

void DirectoryState::start()
{
    if (m_started)
        return;
    m_started = true;
    // Keyed by the signed-in user: another account starts over.
    m_userId = read(userIdProvider);
    listen(userIdProvider, [this](const std::optional<qint64> &user) {
        if (user == m_userId)
            return;
        m_userId = user;
        // Clears the rows before loading, so the previous account's items and invitations are not
        // on screen while the new ones are awaited.
        show({}, false);
        m_invitations->setInvitations({}, appShowsChinese());
        m_cursor = QStringLiteral("0");
        load(false);
    });
    load(false);
    // Workbench lists come from the service, so changes of the local directory do not concern
    // them. The choice is made once, here; a later setWorkbench adds no listener.
    if (!m_workbench)
        listenToDirectory();
}

void DirectoryState::listenToDirectory()
{
    using DirectoryPtr = std::shared_ptr<const ApplicationDirectory>;
    listen(applicationDirectoryProvider, [this](const AsyncValue<DirectoryPtr> &value) {
        const DirectoryPtr *directory = value.valueOrNull();
        // A change that arrives while a command runs or waits is skipped; the completion from
        // reload() loads the list once the command has succeeded.
        if (directory && *directory && !running())
            load(false);
    });
}

void DirectoryState::setWorkbench(bool on)
{
    if (m_workbench == on)
        return;
    m_workbench = on;
    Q_EMIT changed();
}

void DirectoryState::setSearch(bool on)
{
    if (m_search == on)
        return;
    m_search = on;
    Q_EMIT changed();
}

void DirectoryState::setHighlight(const QColor &color)
{
    if (m_highlight == color)
        return;
    m_highlight = color;
    // Each row holds its own copy of the colour, so the rows are built again from m_shown without
    // a new load.
    m_items->setItems(m_shown, m_query, m_workbench, appShowsChinese(), m_highlight);
    Q_EMIT changed();
}

applications::DirectoryMode DirectoryState::mode() const
{
    if (m_workbench)
        return applications::DirectoryMode::Workbench;
    return m_search ? applications::DirectoryMode::Search : applications::DirectoryMode::Followed;
}

bool DirectoryState::showEmpty() const
{
    // A failed load also leaves no rows, so the error is tested to keep it from passing for an
    // empty list.
    return !m_loading && m_shown.empty() && !error();
}

QString DirectoryState::emptyText() const
{
    return applications::directoryEmptyText(mode(), m_query, m_synced, appShowsChinese());
}

bool DirectoryState::itemsOpen() const
{
    const std::shared_ptr<Router> router = read(routerProvider);
    return router && router->hasRoute(m_workbench ? kManageProbe : kPublicProbe);
}

bool DirectoryState::canApply() const
{
    return hasNamedPage(kApplyPage);
}

// m_shown keeps the items as they came, and duplicates are removed only on the way into the model.
// With 1, 2, 3 shown, appending 3, 4 makes five entries in m_shown but the rows 1, 2, 3, 4.
void DirectoryState::show(std::vector<Json> items, bool append)
{
    if (append)
        m_shown.insert(m_shown.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    else
        m_shown = std::move(items);
    m_items->setItems(m_shown, m_query, m_workbench, appShowsChinese(), m_highlight);
}

void DirectoryState::load(bool more)
{
    (void)doLoad(more);
}

QCoro::Task<> DirectoryState::doLoad(bool more)
{
    // Asking for more gives way to a load under way, while a fresh load does not: it takes over by
    // raising the generation.
    if (more && m_loading)
        co_return;
    const quint64 generation = ++m_generation;
    const QPointer<DirectoryState> self(this);
    // If load 4 is waiting and the user types, the generation becomes 5 and load 4 fails this test
    // when it wakes. `self` comes first because the state may be gone by then.
    const auto current = [self, generation] { return self && self->mounted() && self->m_generation == generation; };
    // With nothing to search for, the list is emptied at once. The generation was raised above, so
    // a load still waiting cannot fill it again.
    if (searchIsEmpty()) {
        m_loading = false;
        show({}, false);
        m_cursor = QStringLiteral("0");
        setError(nullptr);
        Q_EMIT changed();
        co_return;
    }
    m_loading = true;
    setError(nullptr);
    Q_EMIT changed();
    const QString query = m_query.trimmed();
    // "0" asks for the first page; more continues from the cursor the last page returned. Both
    // values are copied before the first wait, so later typing does not alter this request.
    const QString cursor = more ? m_cursor : QStringLiteral("0");
    try {
        applications::FollowedPage page;
        std::vector<Json> invitations;
        if (m_workbench) {
            const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
            auto booting = repository->get(QStringLiteral("bootstrap"));
            const Json boot = co_await std::move(booting);
            // Only locals are used between the two requests, so the check that the state still
            // exists can wait until both are answered.
            invitations = applications::readInvitations(boot);
            Json ask = Json::object();
            ask["mode"] = "manage";
            ask["search"] = query.toStdString();
            ask["before"] = cursor.toStdString();
            auto listing = repository->get(QStringLiteral("list"), std::move(ask));
            const Json answer = co_await std::move(listing);
            page = applications::readListAnswer(answer);
        } else {
            std::optional<ApplicationDirectory> directory;
            if (const std::shared_ptr<LocalApplicationStore> store = read(applicationStoreProvider)) {
                auto reading = store->load();
                directory = co_await std::move(reading);
            }
            // Needed before m_synced is written, as the state may have been destroyed or a newer
            // load started while the store was read.
            if (!current())
                co_return;
            // No stored directory means not synced yet: the page is then built from an empty list,
            // and emptyText() takes the flag into account. A directory that is present but
            // disabled becomes an error instead.
            m_synced = directory.has_value();
            if (directory && !directory->enabled())
                throw ApiException(QStringLiteral("SERVICE_UNAVAILABLE"));
            page = applications::pageFollowed(directory ? directory->following() : std::vector<Json>{}, query,
                                              cursor, more);
        }
        if (!current())
            co_return;
        // Outside the workbench the local list was never filled, so this clears the invitations.
        m_invitations->setInvitations(invitations, appShowsChinese());
        show(std::move(page.list), more);
        m_cursor = page.next;
    } catch (...) {
        // The failure of an abandoned load is dropped like its answer, so it cannot wipe the rows
        // of a newer one.
        if (!current())
            co_return;
        setError(std::current_exception());
        // A failure while fetching more also removes the pages already shown, and the reset cursor
        // makes the next load begin at the first page.
        show({}, false);
        m_cursor = QStringLiteral("0");
    }
    // Reached only by the current load; an overtaken one returned earlier and leaves the flag to
    // its successor.
    m_loading = false;
    Q_EMIT changed();
}

void DirectoryState::searchChanged(const QString &text)
{
    // Voids a running load without starting another; the request itself waits for searchSubmit.
    ++m_generation;
    m_query = text;
    show({}, false);
    m_cursor = QStringLiteral("0");
    setError(nullptr);
    // Set although nothing has been requested yet: for a non-empty query it holds back the empty
    // text until the search is submitted, and load(true) is refused meanwhile.
    m_loading = !searchIsEmpty();
    Q_EMIT changed();
}

void DirectoryState::searchSubmit(const QString &text)
{
    m_query = text;
    load(false);
}

// Stores the text without loading or touching the rows, unlike searchChanged and searchSubmit.
void DirectoryState::setQuery(const QString &text)
{
    if (m_query == text)
        return;
    m_query = text;
    Q_EMIT changed();
}

void DirectoryState::searchFollowing()
{
    (void)doSearchFollowing();
}

QCoro::Task<> DirectoryState::doSearchFollowing()
{
    const QPointer<DirectoryState> self(this);
    const ViewContext context = ViewContext::of(*this);
    auto pushing = showSearchPage(context, QStringLiteral("applications-search"));
    co_await std::move(pushing);
    // The list starts again from the first page after the search page closes, picking up whatever
    // was changed there.
    if (self && self->mounted())
        self->load(false);
}

void DirectoryState::openItem(double id)
{
    const std::optional<Json> item = m_items->item(qint64(id));
    if (!item || running() || !itemsOpen())
        return;
    // Managed applications are addressed by "id", followed ones by "public_id".
    const QString path = m_workbench ? QStringLiteral("/applications/manage/") + pathPart(jsonText(jsonField(*item, "id")))
                                     : QStringLiteral("/applications/") + pathPart(jsonText(jsonField(*item, "public_id")));
    // The follow-up runs only after the opened page has closed, so it holds the state weakly and
    // tests it first.
    const QPointer<DirectoryState> self(this);
    Then then = [self]() -> QCoro::Task<> {
        if (self && self->mounted())
            self->load(false);
        co_return;
    };
    (void)openRoute(path, std::move(then));
}

void DirectoryState::openApply()
{
    if (!running() && canApply())
        (void)doOpenApply();
}

QCoro::Task<> DirectoryState::doOpenApply()
{
    const QPointer<DirectoryState> self(this);
    const ViewContext context = ViewContext::of(*this);
    auto pushing = pushNamedPage(context, kApplyPage);
    co_await std::move(pushing);
    if (self && self->mounted())
        self->load(false);
}

// The answer is ignored and the first page is loaded instead. That load is started but not
// awaited, so the command ends without waiting for the list.
ApplicationState::Completion DirectoryState::reload()
{
    const QPointer<DirectoryState> self(this);
    return [self](Json) -> QCoro::Task<> {
        if (self && self->mounted())
            self->load(false);
        co_return;
    };
}

void DirectoryState::unfollow(double id)
{
    if (const std::optional<Json> item = m_items->item(qint64(id)))
        (void)doUnfollow(*item);
}

// Takes the item by value: the coroutine keeps its own copy after the caller's optional is gone.
QCoro::Task<> DirectoryState::doUnfollow(Json item)
{
    Json body = Json::object();
    body["id"] = jsonField(item, "id");
    body["following"] = 0;
    auto sending = submit(QStringLiteral("follow"), std::move(body), reload());
    co_await std::move(sending);
}

void DirectoryState::respondInvitation(double id, bool accept)
{
    if (const std::optional<Json> invitation = m_invitations->invitation(qint64(id)))
        (void)doRespond(*invitation, accept);
}

QCoro::Task<> DirectoryState::doRespond(Json invitation, bool accept)
{
    Json body = Json::object();
    body["invitation_id"] = jsonField(invitation, "id");
    // The version goes back exactly as it was received with the invitation shown.
    body["version"] = jsonField(invitation, "version");
    body["accept"] = accept ? 1 : 0;
    auto sending = submit(QStringLiteral("respond"), std::move(body), reload());
    co_await std::move(sending);
}

void DirectoryState::close()
{
    // The search leaves through a signal its view must answer. The other modes pop the router, and
    // go to "/me" when pop() returns false.
    if (m_search) {
        Q_EMIT closeRequested();
        return;
    }
    const std::shared_ptr<Router> router = read(routerProvider);
    if (router && !router->pop())
        router->go(QStringLiteral("/me"));
}

} // namespace velmora
