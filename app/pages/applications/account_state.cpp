/*
 * Drives the application account page, its management workbench and the state behind the posts
 * page. The ids are set first, then start() fixes them, registers the watches and loads; the
 * workbench asks the service, while the public page tries the local directory before it. The
 * current record is held by ApplicationActions, and most getters derive their values from it on
 * demand, so replacing it through setApplication and signalling a change refreshes the page.
 * Actions run as coroutines that may outlive the object, so after a wait they check a QPointer and
 * mounted() before touching members.
 */
#include "pages/applications/account_state.h"

#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "core/format/labels.h"
#include "core/format/share_links.h"
#include "core/time/clock.h"
#include "data/application_directory.h"
#include "data/applications_repository.h"
#include "data/community_repository.h"
#include "data/link_card.h"
#include "data/local/application_store.h"
#include "l10n/localized_pick.h"
#include "pages/applications/account_rules.h"
#include "realtime/chat_sync.h"
#include "realtime/composed_part.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/applications.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "ui/application_menu.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/forward_sheet.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace velmora {

namespace {

// Encodes slashes and question marks too, so an id stays a single path segment.
QString accountPathPart(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// Asks localizedPick itself which language it picks, so the rules that take a flag agree with the
// texts chosen directly.
bool accountChinese()
{
    return localizedPick(QStringLiteral("zh"), QStringLiteral("en")) == QLatin1String("zh");
}

Json idQuery(const char *key, const QString &value)
{
    Json query = Json::object();
    query[key] = value.toStdString();
    return query;
}

} // namespace

// --- The shared actions -----------------------------------------------------------------------

void ApplicationActions::setApplication(std::optional<Json> record)
{
    // Signals even when the new record equals the old one; callers that want to avoid that must
    // compare first, as recordForDirectory does.
    m_application = std::move(record);
    Q_EMIT applicationChanged();
}

// The id under which the shown record is looked up in the directory, or empty when no record is
// shown.
QString ApplicationActions::directoryKey() const
{
    return m_application ? jsonText(jsonField(*m_application, "public_id")) : QString();
}

// The record is taken by value because the coroutine continues after the caller has returned.
// Unfollowing asks for confirmation first; following is sent at once.
QCoro::Task<> ApplicationActions::toggleFollow(Json record, qint64 referrerId)
{
    if (running())
        co_return;
    const QPointer<ApplicationActions> self(this);
    // The direction is fixed from the record passed in, before the dialog opens, so a directory
    // change meanwhile cannot turn a confirmed unfollow into a follow.
    const bool followed = jsonField(record, "following") == Json(true);
    if (followed) {
        std::vector<DialogChoice> actions{
            {localizedPick(QStringLiteral("再想想"), QStringLiteral("Keep")), false, DialogTone::Normal},
            {localizedPick(QStringLiteral("取消关注"), QStringLiteral("Unfollow")), true, DialogTone::Danger}};
        auto asking = showAppDialog(ViewContext::of(*this), std::move(actions),
                                    localizedPick(QStringLiteral("不再关注？"), QStringLiteral("Unfollow?")),
                                    localizedPick(QStringLiteral("取消关注后将不再收到该应用号的更新。"),
                                                  QStringLiteral("You will stop receiving updates from this application.")));
        const std::optional<QVariant> answer = co_await std::move(asking);
        // A dismissed dialog carries no answer and counts as keeping the follow. The pointer is
        // tested first because mounted() is itself a member call.
        if (!self || !mounted() || !answer || !answer->toBool())
            co_return;
    }
    Json body = Json::object();
    body["id"] = jsonField(record, "id");
    // The request states the wanted result rather than a toggle: 0 to unfollow, 1 to follow.
    body["following"] = followed ? 0 : 1;
    if (referrerId > 0)
        body["referrer_id"] = referrerId;
    // The completion holds a copy of the sent record, so the answer is merged over what was sent
    // even if the shown record has changed.
    Completion done = [self, record](Json answer) -> QCoro::Task<> {
        if (self)
            co_await self->afterFollow(record, std::move(answer));
    };
    auto sending = submit(QStringLiteral("follow"), std::move(body), std::move(done));
    co_await std::move(sending);
}

// Reads the stored directory after the answer, since an entry there takes precedence over the
// answer. Without a store or a stored value, the answer alone decides.
QCoro::Task<> ApplicationActions::afterFollow(Json sent, Json answer)
{
    const QPointer<ApplicationActions> self(this);
    std::optional<ApplicationDirectory> directory;
    if (const std::shared_ptr<LocalApplicationStore> store = read(applicationStoreProvider)) {
        auto loading = store->load();
        directory = co_await std::move(loading);
    }
    if (!self || !mounted())
        co_return;
    // The optional lives in this coroutine, so the pointer passed here is valid just for the call.
    setApplication(applications::recordAfterFollow(sent, answer, directory ? &*directory : nullptr));
}

// Does nothing before a record is shown, and leaves the record alone when the rule returns none,
// so unrelated directory changes cause no signal.
void ApplicationActions::followDirectory(bool known, const ApplicationDirectory *directory)
{
    if (!m_application)
        return;
    if (std::optional<Json> next = applications::recordForDirectory(*m_application, directoryKey(), known, directory))
        setApplication(std::move(next));
}

// Sends the request under the name "consult" and opens the chat from the completion, once the
// answer has named a room.
QCoro::Task<> ApplicationActions::consult(Json record)
{
    const QPointer<ApplicationActions> self(this);
    Json body = Json::object();
    body["id"] = jsonField(record, "id");
    Completion open = [self](Json answer) -> QCoro::Task<> {
        // A room that is not a positive number opens nothing: the strip shows the failure.
        const std::optional<std::int64_t> room = applications::consultRoomOf(answer);
        if (!room)
            throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QString());
        if (!self || !self->mounted())
            co_return;
        if (const std::shared_ptr<Router> router = self->read(routerProvider))
            router->go(QStringLiteral("/chats/") + QString::number(*room));
    };
    auto sending = submit(QStringLiteral("consult"), std::move(body), std::move(open));
    co_await std::move(sending);
}

// Picks rooms, then sends one card to each in turn. The success toast comes after the last room,
// so a partial run never reports success.
QCoro::Task<> ApplicationActions::recommendToFriends(Json record)
{
    const QPointer<ApplicationActions> self(this);
    // Taken before the first wait and reused for the later toasts.
    const ViewContext context = ViewContext::of(*this);
    auto picking = showForwardSheet(context, container());
    const std::optional<std::vector<qint64>> rooms = co_await std::move(picking);
    if (!self || !mounted() || !rooms || rooms->empty())
        co_return;
    const std::shared_ptr<ChatSync> sync = read(chatSyncProvider);
    if (!sync)
        co_return;
    // The card is built once from the record passed in, so each chosen room gets the same link,
    // name and description.
    const LinkCard card(applicationShareUri(jsonText(jsonField(record, "public_id"))), jsonText(jsonField(record, "name")),
                        jsonText(jsonField(record, "description")));
    try {
        // Sending is sequential: if the third room fails, the first two already have the card and
        // the remaining rooms are not tried.
        for (const qint64 room : *rooms) {
            std::vector<ComposedPart> parts;
            parts.emplace_back(ComposedCard{card});
            auto sending = sync->sendComposed(room, std::move(parts));
            co_await std::move(sending);
            if (!self || !mounted())
                co_return;
        }
    } catch (...) {
        // The error is shown only while the page is still there; either way the return skips the
        // success toast.
        if (self && mounted())
            showErrorToast(context, std::current_exception());
        co_return;
    }
    if (Prompts *prompts = context.prompts())
        prompts->toast(localizedPick(QStringLiteral("已推荐给好友"), QStringLiteral("Recommendation sent")));
}

// --- The posts model --------------------------------------------------------------------------

QVariant AccountPostsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const AccountPostRow &row = m_rows[size_t(index.row())];
    const Json &post = row.post;
    switch (role) {
    case PostIdRole:
        // QML numbers are doubles, so the id travels as one and like() converts it back. Integers
        // up to 2^53 survive this exactly.
        return double(row.key());
    case TitleRole: {
        // An untitled post borrows the first line of its trimmed body: "\nHello\nWorld" is listed
        // as "Hello".
        const QString title = jsonText(jsonField(post, "title")).trimmed();
        return title.isEmpty() ? jsonText(jsonField(post, "body")).trimmed().section(QLatin1Char('\n'), 0, 0) : title;
    }
    case BodyRole:
        return jsonText(jsonField(post, "body"));
    case MetaRole:
        return formatUnixTime(jsonField(post, "created_at"));
    case LikedRole:
        return jsonField(post, "liked") == Json(true);
    case LikeTextRole: {
        // A count of zero or less shows the word for the action in place of a number.
        const std::int64_t count = jsonInt(jsonField(post, "like_count"));
        return count > 0 ? QString::number(count) : localizedPick(QStringLiteral("点赞"), QStringLiteral("Like"));
    }
    case LikingRole:
        return row.liking;
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountPostsModel::roleNames() const
{
    return {{PostIdRole, "postId"}, {TitleRole, "title"}, {BodyRole, "body"},          {MetaRole, "meta"},
            {LikedRole, "liked"},   {LikeTextRole, "likeText"}, {LikingRole, "liking"}};
}

// Rebuilds the rows from the posts and the ids with a like under way, so a running like keeps its
// mark when the list is replaced. The first copy of a repeated id wins.
void AccountPostsModel::setPosts(const std::vector<Json> &posts, const std::vector<qint64> &liking)
{
    std::vector<AccountPostRow> rows;
    rows.reserve(posts.size());
    QSet<qint64> seen;
    for (const Json &post : posts) {
        const qint64 id = jsonInt(jsonField(post, "id"));
        if (seen.contains(id))
            continue; // one row per post, however the service repeats it
        seen.insert(id);
        rows.push_back({post, std::find(liking.begin(), liking.end(), id) != liking.end()});
    }
    applyRows(std::move(rows));
}

// --- The account page ---------------------------------------------------------------------------

AccountState::AccountState(QObject *parent)
    : ApplicationActions(parent), m_clock(Clock::system()), m_postsModel(new AccountPostsModel(this))
{
    // Command and record changes are both forwarded to one signal, which announces the values
    // derived from them.
    connect(this, &ApplicationState::commandChanged, this, &AccountState::changed);
    connect(this, &ApplicationActions::applicationChanged, this, &AccountState::changed);
}

AccountState::AccountState(ProviderContainer &container, Clock &clock, QObject *parent)
    : ApplicationActions(container, parent), m_clock(clock), m_postsModel(new AccountPostsModel(this))
{
    // This constructor needs the same forwarding as the one above, because neither delegates to
    // the other.
    connect(this, &ApplicationState::commandChanged, this, &AccountState::changed);
    connect(this, &ApplicationActions::applicationChanged, this, &AccountState::changed);
}

AccountState::~AccountState() = default;

// Ignored once started, because the watches and the first load were set up with the old id.
void AccountState::setPublicId(const QString &id)
{
    if (m_started || id == m_publicId)
        return;
    m_publicId = id;
    Q_EMIT changed();
}

void AccountState::setManageId(const QString &id)
{
    if (m_started || id == m_manageId)
        return;
    m_manageId = id;
    Q_EMIT changed();
}

void AccountState::setRefNumber(double ref)
{
    if (m_started)
        return;
    // The value arrives from QML as a double. Negative numbers and NaN become 0, which
    // toggleFollow leaves out of its request; a fraction is cut.
    m_ref = ref > 0 ? qint64(ref) : 0;
    Q_EMIT changed();
}

bool AccountState::chinese() const
{
    return accountChinese();
}

// Runs once, and the ids must be set before it. The directory and shop watches belong to the
// public page; the workbench goes straight to loading.
void AccountState::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!manage()) {
        // Follows, unfollows and the feature switched off elsewhere show at once.
        watch(applicationDirectoryProvider, [this](const AsyncValue<std::shared_ptr<const ApplicationDirectory>> &value) {
            // Two levels of pointer matter here: the outer one tells whether a value has arrived,
            // the inner one may still be null inside an arrived value.
            const auto *directory = value.valueOrNull();
            followDirectory(directory != nullptr, directory ? directory->get() : nullptr);
        });
        if (!m_publicId.isEmpty())
            watch(applicationShopStatusProvider(m_publicId), [this](const AsyncValue<Json> &value) {
                // Without a value, or with anything but a JSON true, the shop counts as closed.
                const bool open = value.hasValue() && jsonField(value.value(), "open") == Json(true);
                // Signals on a real change only, so repeated status values do not refresh the
                // page.
                if (open != m_shopOpen) {
                    m_shopOpen = open;
                    Q_EMIT changed();
                }
            });
    }
    load(false);
}

QString AccountState::title() const
{
    return hasRecord() ? name() : localizedPick(QStringLiteral("应用号"), QStringLiteral("Application"));
}

// With no error set the text says the application is loading, so it is meant for the time when no
// record is shown.
QString ApplicationActions::frameText() const
{
    if (!error())
        return localizedPick(QStringLiteral("正在加载应用号"), QStringLiteral("Loading application"));
    return errorText();
}

QString ApplicationActions::name() const
{
    return hasRecord() ? jsonText(jsonField(*application(), "name")) : QString();
}

QString ApplicationActions::avatar() const
{
    return hasRecord() ? jsonText(jsonField(*application(), "avatar")) : QString();
}

// A missing record or an id that does not read as an integer gives 0.
double ApplicationActions::seed() const
{
    if (!hasRecord())
        return 0;
    const std::optional<std::int64_t> id = intOrNull(jsonField(*application(), "id"));
    return id ? double(*id) : 0;
}

QString ApplicationActions::description() const
{
    return hasRecord() ? jsonText(jsonField(*application(), "description")).trimmed() : QString();
}

QString AccountState::publicIdText() const
{
    return hasRecord() ? jsonText(jsonField(*application(), "public_id")) : QString();
}

bool AccountState::certifiedMark() const
{
    return hasRecord() && applications::headerCertified(*application());
}

bool ApplicationActions::following() const
{
    return hasRecord() && jsonField(*application(), "following") == Json(true);
}

// Anything but an explicit false counts as available, whereas following() needs an explicit true.
// A record without either field is therefore available and not followed.
bool ApplicationActions::available() const
{
    return hasRecord() && jsonField(*application(), "available") != Json(false);
}

bool ApplicationActions::showMessage() const
{
    // available() already implies a record, which the dereference after it depends on. Owners get
    // no message action.
    return available() && jsonText(jsonField(*application(), "role")) != QLatin1String("owner");
}

bool AccountState::followEnabled() const
{
    // An unavailable application that is still followed keeps the action enabled, so the user can
    // unfollow it.
    return hasRecord() && !running() && (following() || available());
}

bool AccountState::showShop() const
{
    const std::shared_ptr<Router> router = read(routerProvider);
    // The route is checked as well as the shop's status, so the entry stays hidden where the
    // router has no such page.
    return !manage() && hasRecord() && m_shopOpen && router &&
           router->hasRoute(QStringLiteral("/applications/") + accountPathPart(publicIdText()) + QStringLiteral("/shop"));
}

bool AccountState::showManage() const
{
    return hasRecord() && jsonField(*application(), "can_manage") == Json(true);
}

bool AccountState::canOpenCard() const
{
    return hasRecord() && hasNamedPage(QStringLiteral("application-card"));
}

bool AccountState::canOpenProfile() const
{
    const std::shared_ptr<Router> router = read(routerProvider);
    return hasRecord() && router &&
           router->hasRoute(QStringLiteral("/applications/") + accountPathPart(publicIdText()) + QStringLiteral("/profile"));
}

QString AccountState::postsErrorText() const
{
    return m_postsError ? applications::applicationsErrorText(m_postsError) : QString();
}

// Each entry carries its position in visibleMenu; openMenuEntry applies the same filter again and
// looks the entry up by that position.
QList<AccountMenuEntry> AccountState::menuEntries() const
{
    QList<AccountMenuEntry> out;
    if (!available())
        return out;
    const std::vector<Json> entries = applications::visibleMenu(*application());
    for (int i = 0; i < int(entries.size()); ++i)
        out.append({jsonText(jsonField(entries[size_t(i)], "title")), i});
    return out;
}

// A section is listed once its page is part of the client.
namespace {
// Overview is part of the workbench itself, and fans is a named page although it also has a
// location, so both are decided before the route check.
bool sectionLanded(const Router *router, const QString &id, const QString &key)
{
    if (key == QLatin1String("overview"))
        return true;
    if (key == QLatin1String("fans"))
        return hasNamedPage(QStringLiteral("application-fans"));
    // An empty id would leave a blank path segment, so 1 is used to ask whether the route's
    // pattern exists; nothing is opened with it.
    const QString location = applications::sectionLocation(id.isEmpty() ? QStringLiteral("1") : id, key, {});
    return router && !location.isEmpty() && router->hasRoute(location);
}

// Keeps the order given by applicationSections, which the group captions in sections() rely on.
std::vector<applications::Section> landedSections(const Json &record, const Router *router, const QString &id)
{
    std::vector<applications::Section> out;
    for (applications::Section &s : applications::applicationSections(record))
        if (sectionLanded(router, id, s.key))
            out.push_back(std::move(s));
    return out;
}
} // namespace

// m_section keeps the request and this derives what can be shown. If a reload drops the section
// the overview appears, and the request takes effect again once the section returns.
QString AccountState::shownSection() const
{
    if (!hasRecord())
        return QStringLiteral("overview");
    const std::shared_ptr<Router> router = read(routerProvider);
    return applications::shownSection(landedSections(*application(), router.get(), m_manageId), m_section);
}

// Empty for the overview, which has no route. The posts filter is passed regardless, as
// sectionLocation uses it for posts alone.
QString AccountState::paneLocation() const
{
    const QString shown = shownSection();
    if (shown == QLatin1String("overview"))
        return {};
    return applications::sectionLocation(m_manageId, shown, m_postsState);
}

QVariant AccountState::sectionExtra(const QString &section) const
{
    // The shop page receives the application's name along with its route; other sections receive
    // an invalid variant.
    if (section == QLatin1String("shop"))
        return name();
    return {};
}

QList<AccountSectionValue> AccountState::sections() const
{
    QList<AccountSectionValue> out;
    if (!hasRecord())
        return out;
    const bool zh = chinese();
    const std::shared_ptr<Router> router = read(routerProvider);
    const QString shown = shownSection();
    QString group;
    for (const applications::Section &s : landedSections(*application(), router.get(), m_manageId)) {
        AccountSectionValue v;
        v.key = s.key;
        v.label = zh ? s.zh : s.en;
        v.icon = s.icon;
        // The caption goes to the first section of a run within one group: content, content, users
        // puts captions on the first and third.
        if (!s.group.isEmpty() && s.group != group)
            v.caption = applications::groupCaption(s.group, zh);
        group = s.group;
        if (s.key == QLatin1String("certification"))
            v.todo = applications::certificationTodoLabel(*application(), zh).value_or(QString());
        v.selected = s.key == shown;
        out.append(v);
    }
    return out;
}

// Reuses sections() without the overview, and clears caption, to-do mark and selection, which
// belong to the sections list.
QList<AccountSectionValue> AccountState::tools() const
{
    QList<AccountSectionValue> out;
    for (AccountSectionValue v : sections()) {
        if (v.key == QLatin1String("overview"))
            continue;
        v.caption.clear();
        v.todo.clear();
        v.selected = false;
        out.append(v);
    }
    return out;
}

QString AccountState::roleLabel() const
{
    return hasRecord() ? applications::applicationRoleLabel(jsonText(jsonField(*application(), "role")), chinese()) : QString();
}

ApplicationTag AccountState::certificationTag() const
{
    // Without a record an empty object is passed, so the tag is still defined before the load
    // ends.
    return ApplicationTag(applications::certificationTag(hasRecord() ? *application() : Json::object(), chinese()));
}

bool AccountState::stateTagVisible() const
{
    return hasRecord() && jsonText(jsonField(*application(), "state")) != QLatin1String("active");
}

QString AccountState::stateLabel() const
{
    return hasRecord() ? reviewStatusLabel(chinese(), jsonText(jsonField(*application(), "state"))) : QString();
}

QString AccountState::certificationLine() const
{
    if (hasRecord() && applications::isCertified(*application()))
        return localizedPick(QStringLiteral("认证于 "), QStringLiteral("Certified at ")) +
               formatUnixTime(jsonField(*application(), "certified_at"));
    return localizedPick(QStringLiteral("认证后展示认证标识，并开放开发接口与网页授权。"),
                         QStringLiteral("Certification adds a badge and unlocks developer APIs and web sign-in."));
}

QList<OverviewCountValue> AccountState::counts() const
{
    QList<OverviewCountValue> out;
    if (!hasRecord())
        return out;
    // A null pointer stands for figures not loaded yet, and the rules then show counts of 0.
    const Json *board = m_dashboard ? &*m_dashboard : nullptr;
    for (const applications::CountCell &c : applications::overviewCounts(*application(), board, chinese()))
        out.append({c.key, c.label, c.value, c.section, c.state, c.colour, c.tappable});
    return out;
}

QList<OverviewTodoValue> AccountState::todos() const
{
    QList<OverviewTodoValue> out;
    if (!hasRecord())
        return out;
    // Items that rest on the record alone appear even without a dashboard; the two post items need
    // its counts.
    const Json *board = m_dashboard ? &*m_dashboard : nullptr;
    for (const applications::AttentionItem &i : applications::attentionItems(*application(), board, chinese()))
        out.append({i.title, i.body, i.action, i.icon, i.section, i.state, int(i.tone)});
    return out;
}

QList<OverviewRecentValue> AccountState::recent() const
{
    QList<OverviewRecentValue> out;
    const Json *board = m_dashboard ? &*m_dashboard : nullptr;
    for (const applications::RecentPost &p : applications::recentPosts(board, chinese()))
        out.append({p.id, p.title, p.time, ApplicationTag(p.tag)});
    return out;
}

bool AccountState::canPublish() const
{
    // Publishing needs the record's right, no running command and a compose route known to the
    // router.
    const std::shared_ptr<Router> router = read(routerProvider);
    return hasRecord() && !running() && jsonField(*application(), "can_publish") == Json(true) && router &&
           router->hasRoute(QStringLiteral("/applications/manage/") + accountPathPart(m_manageId) + QStringLiteral("/compose"));
}

bool AccountState::canLeave() const
{
    // The owner cannot leave, so the action is kept for the other roles.
    return hasRecord() && !running() && jsonText(jsonField(*application(), "role")) != QLatin1String("owner");
}

// --- Loading ------------------------------------------------------------------------------------

void AccountState::load(bool force)
{
    (void)doLoad(force);
}

// Loads the record, then for the workbench the dashboard and tip wallet, or for an available
// public application the first posts. Results are stored once the record and dashboard requests
// have succeeded.
QCoro::Task<> AccountState::doLoad(bool force)
{
    // Skips the request while a record is shown and still fresh. A failed load clears the record,
    // so the next call runs however recent the last success was.
    if (!applications::loadIsDue(force, hasRecord(), m_loadedAt, m_clock.nowMs()))
        co_return;
    const QPointer<AccountState> self(this);
    m_loading = true;
    setError(nullptr);
    Q_EMIT changed();
    try {
        std::optional<Json> record;
        if (!manage()) {
            // A followed application is taken from the local directory, which spares the detail
            // request. Without a store, a directory or an entry, the record stays empty and the
            // service is asked.
            if (const std::shared_ptr<LocalApplicationStore> store = read(applicationStoreProvider)) {
                auto reading = store->load();
                const std::optional<ApplicationDirectory> directory = co_await std::move(reading);
                if (!self || !mounted())
                    co_return;
                if (directory)
                    record = directory->followed(m_publicId);
            }
        }
        const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
        if (!record) {
            Json query = manage() ? idQuery("id", m_manageId) : idQuery("public_id", m_publicId);
            auto asking = repository->get(manage() ? QStringLiteral("manage") : QStringLiteral("detail"), std::move(query));
            record = co_await std::move(asking);
            if (!self || !mounted())
                co_return;
        }
        std::optional<Json> dashboard;
        if (manage()) {
            auto asking = repository->get(QStringLiteral("dashboard"), idQuery("id", m_manageId));
            Json board = co_await std::move(asking);
            if (!self || !mounted())
                co_return;
            // The wallet is asked for only when there is a dashboard to put its fields into; a
            // null board is stored as it is.
            if (!board.is_null()) {
                auto tips = loadTipWallet(container(), m_manageId);
                const std::optional<Json> wallet = co_await std::move(tips);
                if (!self || !mounted())
                    co_return;
                board = applications::withTipWallet(std::move(board), wallet);
            }
            dashboard = std::move(board);
        }
        // The dashboard is stored before the record because setApplication signals at once, and
        // readers should then find the two together.
        m_dashboard = std::move(dashboard);
        // The fresh span starts after the requests rather than before them, so a slow load does
        // not shorten it.
        m_loadedAt = m_clock.nowMs();
        setApplication(std::move(record));
        // Errors in the posts request are caught inside doLoadPosts and kept apart, so they do not
        // discard the record just loaded.
        if (!manage() && available()) {
            auto posts = doLoadPosts(false);
            co_await std::move(posts);
            if (!self || !mounted())
                co_return;
        }
    } catch (...) {
        // The waits can also end in an exception after the page has gone, so the handler makes the
        // same check before setting members.
        if (!self || !mounted())
            co_return;
        setError(std::current_exception());
        // The record is dropped on failure, also after a forced reload, so the page shows the
        // error in place of old content.
        setApplication(std::nullopt);
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> AccountState::reloadForced()
{
    auto loading = doLoad(true);
    co_await std::move(loading);
}

void AccountState::loadPosts(bool more)
{
    (void)doLoadPosts(more);
}

// Fetches a page of posts, continuing after the shown ones when more is set. A request made while
// another runs is ignored, so two answers cannot both extend the list.
QCoro::Task<> AccountState::doLoadPosts(bool more)
{
    if (!hasRecord() || !available() || m_loadingPosts)
        co_return;
    const QPointer<AccountState> self(this);
    // Remembered before the wait so that the answer can be matched with the application shown
    // afterwards.
    const QString id = jsonText(jsonField(*application(), "id"));
    m_loadingPosts = true;
    m_postsError = nullptr;
    Q_EMIT changed();
    try {
        Json query = Json::object();
        query["service_id"] = id.toStdString();
        query["channel"] = "recommended";
        // A cursor of 0 asks for the first page; otherwise the position from the last answer is
        // sent.
        query["before"] = more ? m_nextCursor : 0;
        auto asking = read(communityRepositoryProvider)->get(QStringLiteral("feed"), std::move(query));
        const Json answer = co_await std::move(asking);
        if (!self || !mounted())
            co_return;
        // An answer for an application no longer shown is dropped.
        if (hasRecord() && jsonText(jsonField(*application(), "id")) == id) {
            m_posts = applications::mergePosts(m_posts, castJsonMaps(jsonField(answer, "list")), more);
            // A missing, unreadable or negative cursor becomes 0. It is updated together with the
            // posts, so the next request continues from what is shown.
            m_nextCursor = std::max<qint64>(0, jsonInteger(jsonField(answer, "next")).value_or(0));
            showPosts();
        }
    } catch (...) {
        if (!self || !mounted())
            co_return;
        // The posts already shown stay in place; the error sits beside them and is cleared when
        // the next request starts.
        m_postsError = std::current_exception();
    }
    m_loadingPosts = false;
    Q_EMIT changed();
}

// Pushes the posts and the running likes into the model, so it must follow any change to either.
void AccountState::showPosts()
{
    m_postsModel->setPosts(m_posts, m_liking);
    Q_EMIT changed();
}

void AccountState::setLiking(qint64 id, bool on)
{
    // Erasing first keeps an id in the list at most once, whether the mark is being set or
    // removed.
    std::erase(m_liking, id);
    if (on)
        m_liking.push_back(id);
    showPosts();
}

// Finds the post by id among those held, so an id no longer in the list does nothing.
void AccountState::like(double postId)
{
    for (const Json &post : m_posts)
        if (jsonInt(jsonField(post, "id")) == qint64(postId)) {
            (void)toggleLike(post);
            return;
        }
}

// Returns the service's answer, or none when the like was already running or failed. The post is a
// copy, since m_posts may be replaced during the request.
QCoro::Task<std::optional<Json>> AccountState::toggleLike(Json post)
{
    const qint64 id = jsonInt(jsonField(post, "id"));
    if (std::find(m_liking.begin(), m_liking.end(), id) != m_liking.end())
        co_return std::nullopt;
    const QPointer<AccountState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // Set before the request starts, so a second tap meets the check above and is ignored.
    setLiking(id, true);
    std::optional<Json> result;
    try {
        Json body = Json::object();
        body["id"] = id;
        // Sends the opposite of the copied post's state: a liked post sends 0, any other sends 1.
        body["liked"] = jsonField(post, "liked") == Json(true) ? 0 : 1;
        auto sending = read(communityRepositoryProvider)->post(QStringLiteral("like"), std::move(body));
        Json answer = co_await std::move(sending);
        // The like reached the service although the page has gone, so the answer is still
        // returned; only the update of the list is skipped.
        if (!self || !mounted())
            co_return answer;
        // Looks the post up again by id, because a load may have replaced or reordered the list
        // during the wait.
        for (Json &shown : m_posts)
            if (jsonInt(jsonField(shown, "id")) == id)
                shown = applications::withLikeAnswer(shown, answer);
        result = std::move(answer);
    } catch (...) {
        if (!self || !mounted())
            co_return std::nullopt;
        showErrorToast(context, std::current_exception());
    }
    // Clears the mark after success and failure alike, and refreshes the rows, which also brings
    // the merged answer into view.
    setLiking(id, false);
    co_return result;
}

// --- Actions ------------------------------------------------------------------------------------

void AccountState::follow()
{
    if (hasRecord() && followEnabled())
        (void)toggleFollow(*application(), m_ref);
}

void AccountState::message()
{
    if (showMessage() && !running())
        (void)consult(*application());
}

void AccountState::recommend()
{
    if (showRecommend())
        (void)recommendToFriends(*application());
}

void AccountState::openManage()
{
    if (!showManage())
        return;
    // The callback reloads without force, so the request is skipped while the record is still
    // within its fresh span.
    const QPointer<AccountState> self(this);
    (void)openRoute(QStringLiteral("/applications/manage/") + accountPathPart(jsonText(jsonField(*application(), "id"))),
                    [self]() -> QCoro::Task<> {
                        if (self)
                            co_await self->doLoad(false);
                    });
}

void AccountState::openProfile()
{
    if (canOpenProfile())
        if (const std::shared_ptr<Router> router = read(routerProvider))
            router->push(QStringLiteral("/applications/") + accountPathPart(publicIdText()) + QStringLiteral("/profile"));
}

void AccountState::openShop()
{
    if (showShop() && !running())
        if (const std::shared_ptr<Router> router = read(routerProvider))
            router->push(QStringLiteral("/applications/") + accountPathPart(publicIdText()) + QStringLiteral("/shop"));
}

void AccountState::openCard()
{
    if (canOpenCard())
        (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("application-card"),
                            {{QStringLiteral("publicId"), publicIdText()}, {QStringLiteral("name"), name()}});
}

void AccountState::openMenuEntry(int index)
{
    if (running() || !available())
        return;
    // The menu is filtered again at the tap and the index checked, because the record may have
    // changed since the entries were listed.
    const std::vector<Json> entries = applications::visibleMenu(*application());
    if (index >= 0 && index < int(entries.size()))
        (void)doOpenMenuEntry(entries[size_t(index)]);
}

// An entry without items opens directly if its type is known. An entry with items opens a sheet
// first, and the chosen item is then opened.
QCoro::Task<> AccountState::doOpenMenuEntry(Json entry)
{
    const QPointer<AccountState> self(this);
    const std::vector<Json> items = velmora::menuItemsOf(entry);
    // Holds a guarded pointer because the menu helper may call it after the page has gone.
    const auto onPosts = [self] {
        if (self)
            Q_EMIT self->scrollToPostsRequested();
    };
    if (items.empty()) {
        if (applications::isKnownMenuLeaf(entry))
            openApplicationMenuItem(*this, entry, publicIdText(), onPosts);
        co_return;
    }
    // A group lists all its items; the chosen one opens as a leaf does.
    std::vector<SheetAction> rows;
    for (int i = 0; i < int(items.size()); ++i) {
        SheetAction row;
        row.label = jsonText(jsonField(items[size_t(i)], "title"));
        // The row's value is its position, which leads back to the item after the sheet closes.
        row.value = i;
        rows.push_back(std::move(row));
    }
    auto asking = showActionSheet(ViewContext::of(*this), std::move(rows), jsonText(jsonField(entry, "title")));
    const std::optional<QVariant> chosen = co_await std::move(asking);
    if (!self || !mounted() || !chosen)
        co_return;
    const int index = chosen->toInt();
    if (index >= 0 && index < int(items.size()))
        openApplicationMenuItem(*this, items[size_t(index)], publicIdText(), onPosts);
}

// Recent posts on the overview carry their ids as text. Text that is not a positive integer opens
// nothing.
void AccountState::openPostText(const QString &postId, bool embedded)
{
    bool ok = false;
    const qint64 id = postId.toLongLong(&ok);
    if (ok && id > 0)
        openPost(double(id), embedded);
}

void AccountState::openPost(double postId, bool embedded)
{
    // The post opens by its route, in place of the pane in the wide layout too: the pane shows
    // pages of the workbench's own sections.
    (void)embedded;
    const std::shared_ptr<Router> router = read(routerProvider);
    const QString location = QStringLiteral("/community/post/") + QString::number(qint64(postId));
    if (!router || !router->hasRoute(location))
        return;
    const QPointer<AccountState> self(this);
    (void)openRoute(location, [self]() -> QCoro::Task<> {
        // On the workbench the reload is forced, since a fresh span would otherwise hide changes
        // to the dashboard's counts. The public page does not reload here.
        if (self && self->manage())
            co_await self->reloadForced();
    });
}

void AccountState::closePost()
{
    m_openPostId.reset();
    Q_EMIT changed();
    // Forced for the same reason as in openPost: the record may still be within its fresh span.
    load(true);
}

void AccountState::openSection(const QString &key, bool inlined, const QString &state)
{
    (void)doOpenSection(key, inlined, state);
}

// When inlined, this only changes the selection and the pane follows from paneLocation. Otherwise
// it opens a page and reloads by force afterwards.
QCoro::Task<> AccountState::doOpenSection(QString key, bool inlined, QString state)
{
    if (running() || !hasRecord())
        co_return;
    // The filter applies to posts alone; clearing it for other keys keeps an old one from
    // returning with a later visit.
    const QString filter = key == QLatin1String("posts") ? state : QString();
    if (inlined) {
        // Choosing the current section again does nothing, unless a post is open, in which case
        // the choice closes it.
        if (key == m_section && filter == m_postsState && !m_openPostId)
            co_return;
        m_section = key;
        m_postsState = filter;
        m_openPostId.reset();
        Q_EMIT changed();
        // Returning to the overview refreshes its figures if they are no longer fresh; other
        // sections load nothing here.
        if (key == QLatin1String("overview")) {
            auto loading = doLoad(false);
            co_await std::move(loading);
        }
        co_return;
    }
    const QPointer<AccountState> self(this);
    const QString id = jsonText(jsonField(*application(), "id"));
    const Then reload = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reloadForced();
    };
    // These two open as named pages with properties rather than by route, so they are handled
    // before the location lookup.
    if (key == QLatin1String("fans") || key == QLatin1String("certification")) {
        const QString page = key == QLatin1String("fans") ? QStringLiteral("application-fans")
                                                           : QStringLiteral("application-certification");
        if (!hasNamedPage(page))
            co_return;
        // The fans page gets just the id, while certification gets the whole record as JSON text.
        QVariantMap properties;
        if (key == QLatin1String("fans"))
            properties.insert(QStringLiteral("manageId"), id);
        else
            properties.insert(QStringLiteral("record"), compactJsonText(*application()));
        auto pushing = pushNamedPage(ViewContext::of(*this), page, properties);
        co_await std::move(pushing);
        // The page may have gone while the named page was open, so this is checked again before
        // reloading.
        if (self && mounted())
            co_await reload();
        co_return;
    }
    const QString location = applications::sectionLocation(id, key, filter);
    // Covers keys without a route, such as the overview, which exists only inside the workbench.
    if (location.isEmpty())
        co_return;
    auto opening = openRoute(location, reload, sectionExtra(key));
    co_await std::move(opening);
}

void AccountState::leave()
{
    if (canLeave())
        (void)doLeave();
}

// Asks first, then sends the request; the page closes from the completion, so a refused request
// leaves it open.
QCoro::Task<> AccountState::doLeave()
{
    const QPointer<AccountState> self(this);
    std::vector<DialogChoice> actions{
        {localizedPick(QStringLiteral("取消"), QStringLiteral("Cancel")), false, DialogTone::Normal},
        {localizedPick(QStringLiteral("退出"), QStringLiteral("Leave")), true, DialogTone::Danger}};
    auto asking = showAppDialog(ViewContext::of(*this), std::move(actions),
                                localizedPick(QStringLiteral("退出应用号？"), QStringLiteral("Leave application?")),
                                localizedPick(QStringLiteral("退出后将失去经营权限，需要重新接受邀请才能加入。"),
                                              QStringLiteral("You will lose management access and need a new invitation to rejoin.")));
    const std::optional<QVariant> answer = co_await std::move(asking);
    // The record is checked again because a load that failed while the dialog was open would have
    // cleared it, and the next lines dereference it.
    if (!self || !mounted() || !answer || !answer->toBool() || !hasRecord())
        co_return;
    Json body = Json::object();
    body["id"] = jsonField(*application(), "id");
    Completion close = [self](Json) -> QCoro::Task<> {
        if (!self || !self->mounted())
            co_return;
        // A workbench opened as the first page has nothing below it: the list of managed
        // applications takes its place.
        if (const std::shared_ptr<Router> router = self->read(routerProvider)) {
            if (router->canPop())
                router->pop();
            else
                router->go(QStringLiteral("/applications/workbench"));
        }
    };
    auto sending = submit(QStringLiteral("leave"), std::move(body), std::move(close));
    co_await std::move(sending);
}

void AccountState::publish()
{
    if (!canPublish())
        return;
    // Reloads without force on return, so a post written within the fresh span does not trigger a
    // request.
    const QPointer<AccountState> self(this);
    (void)openRoute(QStringLiteral("/applications/manage/") + accountPathPart(m_manageId) + QStringLiteral("/compose"),
                    [self]() -> QCoro::Task<> {
                        if (self)
                            co_await self->doLoad(false);
                    });
}

bool AccountState::canGoBack() const
{
    const std::shared_ptr<Router> router = read(routerProvider);
    return router && router->canPop();
}

void AccountState::goBack()
{
    if (const std::shared_ptr<Router> router = read(routerProvider))
        router->pop();
}

// --- The posts page ---------------------------------------------------------------------------

void ApplicationPostsState::setPublicId(const QString &id)
{
    if (m_started || id == m_publicId)
        return;
    m_publicId = id;
    Q_EMIT changed();
}

// Follows the public record and keeps just its id, which the posts are fetched by. The id must be
// set beforehand, as the watch is bound to it once.
void ApplicationPostsState::start()
{
    if (m_started)
        return;
    m_started = true;
    watch(applicationPublicProvider(m_publicId), [this](const AsyncValue<Json> &value) {
        // Loading is reported only when there is neither a value nor an error to show, so a
        // refresh does not blank the page.
        m_loading = value.isLoading() && !value.hasValue() && !value.hasError();
        // An old error is hidden while a retry is running.
        m_errorText = value.hasError() && !value.isLoading() ? applications::applicationsErrorText(value.error()) : QString();
        // During a refresh without an error neither branch runs, so the previous id stays in use
        // until the new result arrives.
        if (value.hasValue() && !value.isLoading())
            m_serviceId = jsonText(jsonField(value.value(), "id"));
        else if (value.hasError())
            m_serviceId.clear();
        Q_EMIT changed();
    });
}

// Only invalidates the provider; the outcome reaches the page through the watch set up in start().
void ApplicationPostsState::retry()
{
    invalidate(applicationPublicProvider(m_publicId));
}

} // namespace velmora
