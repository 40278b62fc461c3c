/*
 * Runs the page of one community post: loads the post and its replies, carries out the reader's
 * and the author's actions, and turns the held post into values for the view. load() fetches the
 * post first and the replies after it, and two generation counters let an answer that has been
 * overtaken be thrown away instead of shown. Most actions run as coroutines inside runBusy, then
 * write the held post or replies and emit changed(). Consults, replies, tips and pins keep their
 * request key after an unclear failure, so a repeated tap repeats the same request. A change of
 * user or post clears all this state before loading again.
 */
#include "pages/community/community_detail_state.h"
#include "pages/community/community_share_state.h"

#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "core/format/format.h"
#include "core/format/labels.h"
#include "core/format/share_links.h"
#include "data/applications_repository.h"
#include "data/community_labels.h"
#include "data/community_repository.h"
#include "data/link_card.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/community/community_feed_rules.h"
#include "realtime/chat_sync.h"
#include "realtime/composed_part.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/applications.h"
#include "state/chat_providers.h"
#include "state/community.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/forward_sheet.h"
#include "ui/page_navigator.h"
#include "ui/person_opener.h"
#include "ui/prompts.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <QDateTime>
#include <QPointer>

namespace velmora {

using community::ReplyLoad;

namespace {

QString detailText(const char *zh, const char *en)
{
    return localizedPick(zh, en);
}

// Rethrows the stored exception to learn its type, as an exception_ptr cannot be inspected
// directly. Null, or anything other than an ApiException, gives an empty string, so callers can
// compare the result with a code without testing the error first.
QString detailCode(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (...) {
    }
    return {};
}

// The load failures after which the post is no longer shown.
bool dropsPost(const std::exception_ptr &error)
{
    // The match is exact, and a failure without a code yields an empty string, which is not in
    // this list. Such a failure therefore leaves the post on the page. The same holds for
    // "API_UNAUTHORIZED", which doLoad throws itself and which differs from "UNAUTHORIZED".
    static const QStringList codes{QStringLiteral("COMMUNITY_NOT_FOUND"), QStringLiteral("COMMUNITY_CITY_REQUIRED"),
                                   QStringLiteral("COMMUNITY_CITY_CLOSED"), QStringLiteral("FORBIDDEN"),
                                   QStringLiteral("UNAUTHORIZED")};
    return codes.contains(detailCode(error));
}

std::int64_t detailNow()
{
    // Seconds, the unit handed to the post's expiry and refreshed-today tests; the time label in
    // post() takes milliseconds instead.
    return QDateTime::currentSecsSinceEpoch();
}

// A payment's or a confirmation's answer is the post itself only with its integer id.
bool answersPost(const Json &answer, qint64 id)
{
    // The type test stands before get, so the conversion runs only on an integer. An id sent as
    // "7" or 7.0 is refused, and callers then load the post instead of showing the answer.
    const Json &answered = jsonField(answer, "id");
    return answered.is_number_integer() && answered.get<std::int64_t>() == id && CommunityPost::read(answer);
}

QString beans(bool zh)
{
    // The leading space belongs to the text, so it is appended straight to an amount.
    return zh ? QStringLiteral(" 雀雀豆") : QStringLiteral(" beans");
}

} // namespace

// ---- the reply lines ---------------------------------------------------------------------------

QVariant CommunityReplyRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ReplyLineRow &row = rows()[size_t(index.row())];
    const Json &r = row.reply;
    switch (role) {
    case ReplyIdRole:
        // Ids leave the model as double, which holds whole numbers exactly up to 2^53. replyTo and
        // removeReply take the same double back and convert it to a 64-bit integer.
        return double(row.key());
    case RootRole:
        return row.root;
    case FirstAnswerRole:
        return row.firstAnswer;
    case LastAnswerRole:
        return row.lastAnswer;
    case AuthorRole:
        return jsonText(jsonField(r, "author"));
    case AvatarRole:
        return jsonText(jsonField(r, "avatar"));
    case SeedRole:
        return double(jsonInt(jsonField(r, "user_id")));
    case StyledTextRole:
        return styledText(r);
    case PendingRole:
        return jsonText(jsonField(r, "state")) == QLatin1String("pending");
    case CanDeleteRole:
        return jsonTrue(jsonField(r, "can_delete"));
    default:
        return {};
    }
}

QHash<int, QByteArray> CommunityReplyRowsModel::roleNames() const
{
    return {{ReplyIdRole, "replyId"},     {RootRole, "isRoot"},         {FirstAnswerRole, "firstAnswer"},
            {LastAnswerRole, "lastAnswer"}, {AuthorRole, "author"},   {AvatarRole, "avatar"},
            {SeedRole, "seed"},           {StyledTextRole, "styledText"}, {PendingRole, "pending"},
            {CanDeleteRole, "canDelete"}};
}

// Flattens the threads into one list, each root directly followed by its answers. A root with two
// answers gives three rows: the root, one marked as first answer and one marked as last. A lone
// answer carries both marks, since i is 0 and i + 1 equals the size.
void CommunityReplyRowsModel::setThreads(const std::vector<community::ReplyThread> &threads)
{
    std::vector<ReplyLineRow> rows;
    for (const community::ReplyThread &t : threads) {
        rows.push_back({t.root, true, false, false});
        for (size_t i = 0; i < t.replies.size(); ++i)
            rows.push_back({t.replies[i], false, i == 0, i + 1 == t.replies.size()});
    }
    applyRows(std::move(rows));
}

// The colours are written into the styled text itself, so a new colour changes what StyledTextRole
// returns although no reply has changed. The views are told about that role alone.
void CommunityReplyRowsModel::setColors(const QColor &name, const QColor &muted, const QColor &ink)
{
    if (name == m_name && muted == m_muted && ink == m_ink)
        return;
    m_name = name;
    m_muted = muted;
    m_ink = ink;
    // With no rows the last index would be index(-1), so an empty model sends no signal.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {StyledTextRole});
}

// Builds one line in the order author, "replied to" with the other name, colon, body, review mark.
// The middle part is left out when reply_author is blank. Language and colours are read at each
// call and not stored in the row.
QString CommunityReplyRowsModel::styledText(const Json &reply) const
{
    // Styled text for the names' weight and colours; every text of the service is escaped, so
    // none of it is read as markup.
    const bool zh = appShowsChinese();
    // All three values go in through one arg call, so a "%1" typed by a user stays as typed and is
    // not taken for a placeholder. Only text is escaped; extra enters the markup as it is and must
    // stay a literal from this code.
    auto span = [](const QColor &color, const QString &text, const char *extra = "") {
        return QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
            .arg(color.name(QColor::HexRgb), QLatin1String(extra), text.toHtmlEscaped());
    };
    const bool pending = jsonText(jsonField(reply, "state")) == QLatin1String("pending");
    const QString replyTo = jsonText(jsonField(reply, "reply_author")).trimmed();
    QString out = span(m_name, jsonText(jsonField(reply, "author")), "font-weight:600;");
    if (!replyTo.isEmpty())
        out += span(m_muted, zh ? QStringLiteral(" 回复 ") : QStringLiteral(" replied to ")) +
               span(m_name, replyTo, "font-weight:600;");
    out += span(m_name, QStringLiteral("："), "font-weight:600;");
    out += span(pending ? m_muted : m_ink, jsonText(jsonField(reply, "body")));
    if (pending)
        out += span(m_muted, zh ? QStringLiteral("（审核中）") : QStringLiteral(" (under review)"),
                    "font-style:italic;font-size:12px;");
    return out;
}

// ---- the state -------------------------------------------------------------------------------

CommunityDetailState::CommunityDetailState(QObject *parent) : PageState(parent) {}

CommunityDetailState::CommunityDetailState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

CommunityDetailState::~CommunityDetailState() = default;

// Before start() the id is only stored. Afterwards a new id means a whole new page, which
// followUser builds.
void CommunityDetailState::setPostIdNumber(double id)
{
    if (qint64(id) == m_postId)
        return;
    m_postId = qint64(id);
    emit configChanged();
    if (m_started) {
        // The user is the same as before, and followUser would return at once on that. Forgetting
        // that the user is known forces the full reset and the load for the new post.
        m_userKnown = false;
        followUser(m_userId);
    }
}

void CommunityDetailState::setClosable(bool on)
{
    if (on == m_closable)
        return;
    m_closable = on;
    emit configChanged();
}

// Takes effect once; later calls return. An id set beforehand is loaded by the followUser call at
// the end, and an id set later is loaded through setPostIdNumber.
void CommunityDetailState::start()
{
    if (m_started)
        return;
    m_started = true;
    // Whether the page is busy affects what it shows, so a change there is passed on as changed().
    connect(this, &PageState::busyChanged, this, &CommunityDetailState::changed);
    m_foreground = read(appForegroundProvider);
    listen(appForegroundProvider, [this](const bool &foreground) { foregroundChanged(foreground); });
    listen(userIdProvider, [this](const std::optional<qint64> &user) { followUser(user); });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] {
        showReplies(m_replies);
        emit changed();
    });
    followUser(read(userIdProvider));
}

// Resets the page for a user and loads the post if there is an id. m_userKnown separates "no user
// seen yet" from "signed out": both leave m_userId empty, and without the flag the first call for
// a signed-out reader would look like no change and load nothing.
void CommunityDetailState::followUser(std::optional<qint64> user)
{
    if (m_userKnown && m_userId == user)
        return;
    // Another user (or post): a fresh page, as if it were made again.
    m_userKnown = true;
    m_userId = user;
    // Raising both counters comes with the clearing below: a request still running for the former
    // user or post finds its number outdated and writes nothing into the fresh page.
    ++m_generation;
    ++m_repliesGeneration;
    m_post.reset();
    m_loadError = nullptr;
    m_loading = false;
    // The kept payment, consult and reply requests belong to the former user and post. Their keys
    // go with them, so a later request cannot be sent under an old key.
    m_pinFor.reset();
    m_pinKey.reset();
    m_tipAmount.reset();
    m_tipKey.reset();
    m_consult.reset();
    m_replyTarget.reset();
    m_pendingReply.reset();
    m_repliesBefore = 0;
    m_repliesLoading = false;
    m_repliesError = nullptr;
    showReplies({});
    setReplyText(QString());
    emit changed();
    if (m_postId > 0)
        load();
}

void CommunityDetailState::foregroundChanged(bool foreground)
{
    m_foreground = foreground;
    if (!foreground) {
        // What is in flight is dropped; a page left with nothing to show loads again on return.
        if (m_loading && !m_post)
            m_resumeLoad = true;
        // The dropped coroutines will not clear their loading flags, because their current() test
        // now fails. The flags are therefore cleared here, or doLoadReplies would refuse each
        // later call.
        ++m_generation;
        ++m_repliesGeneration;
        m_repliesLoading = false;
        m_loadError = nullptr;
        m_loading = false;
        emit changed();
        return;
    }
    // Only a first load that was cut off is repeated. A page that already holds a post keeps it as
    // it is.
    if (m_resumeLoad && !m_post) {
        m_resumeLoad = false;
        load();
    }
}

void CommunityDetailState::toast(const QString &text)
{
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(text);
}

void CommunityDetailState::toastError(std::exception_ptr error)
{
    toast(moduleErrorText(AppLocale::instance().localizations(), error));
}

// The handler may run after the page is destroyed, so it holds a QPointer that turns null then,
// instead of a plain this.
BusyErrorHandler CommunityDetailState::errorHandler()
{
    QPointer<CommunityDetailState> self(this);
    return [self](std::exception_ptr error) {
        if (self)
            self->toastError(std::move(error));
    };
}

// Sends no signal. Callers emit changed() after their other writes, so the page does not redraw
// halfway through an update.
void CommunityDetailState::setPost(CommunityPost post)
{
    m_post = std::move(post);
}

// m_replies is the flat source and the rows are derived from it. Changes to the list go through
// here so that the two cannot drift apart.
void CommunityDetailState::showReplies(std::vector<Json> replies)
{
    m_replies = std::move(replies);
    m_replyRows.setThreads(community::replyThreads(m_replies));
}

void CommunityDetailState::setReplyText(const QString &text)
{
    if (text == m_replyText)
        return;
    m_replyText = text;
    emit replyTextChanged();
}

// Has a value from the first contact() on a service post until a room is answered or the user or
// post changes.
std::optional<QString> CommunityDetailState::consultKey() const
{
    if (!m_consult)
        return std::nullopt;
    return m_consult->requestKey();
}

// ---- loading ---------------------------------------------------------------------------------

void CommunityDetailState::load()
{
    (void)doLoad();
}

// Loads the post, then its replies if the reader may interact, and stays in the loading state
// until both are finished. A later load, an action or a move to the background raises m_generation
// and so takes over from this run. Failures end up in m_loadError and are not thrown to the
// caller.
QCoro::Task<> CommunityDetailState::doLoad()
{
    QPointer<CommunityDetailState> self(this);
    const quint64 g = ++m_generation;
    m_loading = true;
    m_loadError = nullptr;
    m_resumeLoad = false;
    emit changed();
    // Tested after each wait. The order matters: the page may have been destroyed meanwhile, so
    // self is checked before anything is read through it.
    auto current = [self, g] { return self && self->mounted() && g == self->m_generation; };
    try {
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto reading = repository->detail(m_postId);
        CommunityPost post = co_await std::move(reading);
        if (!current())
            co_return;
        // Read before the post is moved away on the next line.
        const bool interact = post.canInteract();
        setPost(std::move(post));
        if (!interact) {
            showReplies({});
            // A reply request still running must not refill the list that was just emptied. Once
            // outdated it no longer clears its own flag, so that is done here too.
            ++m_repliesGeneration;
            m_repliesLoading = false;
            m_repliesBefore = 0;
        }
        emit changed();
        if (interact) {
            // With replies on the page a refresh is asked for, since it can report changed and
            // removed ones; an empty list starts with the first page. Failures of this step are
            // kept in m_repliesError by doLoadReplies and do not mark the post's load as failed.
            auto replies = doLoadReplies(m_replies.empty() ? ReplyLoad::First : ReplyLoad::Refresh);
            co_await std::move(replies);
        }
    } catch (...) {
        if (current()) {
            m_loadError = std::current_exception();
            // After any other failure the old post stays, and view() goes on showing it beside the
            // error.
            if (dropsPost(m_loadError))
                m_post.reset();
        }
    }
    // An outdated run leaves the flag alone, because by now it may belong to a newer load.
    if (current()) {
        m_loading = false;
        emit changed();
    }
}

void CommunityDetailState::pullRefresh()
{
    if (!busy())
        load();
}

// Fetches replies in one of three ways and merges them into the shown list. It returns at once
// while another reply load is running, so code that wants to replace a running one first raises
// the counter and clears the flag, as doSendReply does.
QCoro::Task<> CommunityDetailState::doLoadReplies(ReplyLoad mode)
{
    if (m_repliesLoading || !m_post || !m_post->canInteract())
        co_return;
    QPointer<CommunityDetailState> self(this);
    // Replies have a counter of their own, so fetching older ones does not cancel a running load
    // of the post.
    const quint64 g = ++m_repliesGeneration;
    m_repliesLoading = true;
    m_repliesError = nullptr;
    emit changed();
    auto current = [self, g] { return self && self->mounted() && g == self->m_repliesGeneration; };
    try {
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        Json answer;
        if (mode == ReplyLoad::Refresh) {
            std::vector<std::int64_t> ids;
            // A refresh sends the ids of all replies held, so that the answer can cover each of
            // them, including pages loaded earlier.
            for (const Json &r : m_replies)
                ids.push_back(jsonInt(jsonField(r, "id")));
            // Lets a refresh stop early once it is outdated or the app is in the background.
            // current() stands first because it proves that self is still alive before
            // m_foreground is read.
            auto keepGoing = [current, self] { return current() && self->m_foreground; };
            auto refreshing = repository->refreshWithIds(QStringLiteral("comments"), Json{{"id", m_postId}},
                                                         std::move(ids), std::move(keepGoing));
            answer = co_await std::move(refreshing);
        } else {
            // 0 asks from the newest reply on; for an older page it is the "next" value of the
            // last answer.
            const std::int64_t before = mode == ReplyLoad::More ? m_repliesBefore : 0;
            auto getting = repository->get(QStringLiteral("comments"), Json{{"id", m_postId}, {"before", before}});
            answer = co_await std::move(getting);
        }
        if (!current())
            co_return;
        showReplies(community::mergeReplies(m_replies, answer, mode));
        // The cursor is taken over from each answer, a refresh included. When it is 0,
        // loadMoreReplies asks for nothing more.
        m_repliesBefore = jsonInt(jsonField(answer, "next"));
    } catch (...) {
        if (current())
            m_repliesError = std::current_exception();
    }
    if (current()) {
        m_repliesLoading = false;
        emit changed();
    }
}

void CommunityDetailState::loadMoreReplies()
{
    if (!m_repliesLoading && m_repliesBefore != 0)
        (void)doLoadReplies(ReplyLoad::More);
}

void CommunityDetailState::reloadReplies()
{
    (void)doLoadReplies(ReplyLoad::Refresh);
}

// ---- the reader's actions ----------------------------------------------------------------------

void CommunityDetailState::like()
{
    (void)doLike();
}

// Sends the like and returns the service's answer, or nothing when there is no post, the page is
// busy or the request fails. likePost passes this result on to its caller.
QCoro::Task<std::optional<Json>> CommunityDetailState::doLike()
{
    if (!m_post || busy())
        co_return std::nullopt;
    QPointer<CommunityDetailState> self(this);
    // A load in flight would write the old like state back: it is dropped.
    ++m_generation;
    m_loading = false;
    emit changed();
    std::optional<Json> reply;
    // The action fills the local reply by reference. That holds because this coroutine waits for
    // runBusy to finish before it reads reply or ends.
    BusyAction action = [this, self, &reply]() -> QCoro::Task<> {
        auto liking = sendPostLike(read(communityRepositoryProvider), *m_post);
        Json answer = co_await std::move(liking);
        if (!self || !m_post)
            co_return;
        // The answer is merged into the post held now, not into the one that was sent, so changes
        // made during the wait are kept.
        setPost(m_post->merged(answer));
        reply = std::move(answer);
        emit changed();
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
    co_return reply;
}

// Answers only for the post on the page. A caller still holding the id of an earlier post gets
// nothing; likePost applies the same test.
std::optional<CommunityPost> CommunityDetailState::shownPost(qint64 id) const
{
    if (m_post && m_post->id() == id)
        return m_post;
    return std::nullopt;
}

QCoro::Task<std::optional<Json>> CommunityDetailState::likePost(qint64 id)
{
    if (!m_post || m_post->id() != id)
        co_return std::nullopt;
    auto liking = doLike();
    co_return co_await std::move(liking);
}

void CommunityDetailState::contact()
{
    (void)doContact();
}

// Takes one of two ways: a post tied to a service starts a consult and goes to its chat room, and
// any other post opens the author's page.
QCoro::Task<> CommunityDetailState::doContact()
{
    if (!m_post || busy())
        co_return;
    // Refers into m_post, which a wait may replace, so the values are taken out of it before the
    // first co_await.
    const Json &map = m_post->json();
    const std::int64_t serviceId = jsonInt(jsonField(map, "service_id"));
    if (serviceId < 1) {
        const std::int64_t userId = jsonInt(jsonField(map, "user_id"));
        if (userId > 0) {
            auto opening = openPersonPage(ViewContext::of(*this), jsonText(jsonField(map, "avatar")),
                                          jsonText(jsonField(map, "author")), userId);
            co_await std::move(opening);
        }
        co_return;
    }
    // The command keeps its request key until a room is answered, so a retry is the same consult.
    if (!m_consult)
        m_consult.emplace(QStringLiteral("consult"), Json{{"id", serviceId}, {"post_id", m_postId}});
    m_loadError = nullptr;
    emit changed();
    QPointer<CommunityDetailState> self(this);
    // The command is copied into the action, because m_consult can be cleared during the wait when
    // the user or post changes.
    BusyAction action = [this, self, command = *m_consult]() -> QCoro::Task<> {
        const std::shared_ptr<ApplicationsRepository> repository = read(applicationsRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto running = repository->run(command);
        const Json answer = co_await std::move(running);
        const std::int64_t room = jsonInt(jsonField(answer, "room_id"));
        // Without a usable room id m_consult is kept, so the next tap sends the same command
        // again.
        if (room <= 0 || !self || !mounted())
            co_return;
        m_consult.reset();
        if (const std::shared_ptr<Router> router = read(routerProvider))
            router->go(QStringLiteral("/chats/") + QString::number(room));
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
}

void CommunityDetailState::share()
{
    (void)doShare();
}

// Offers forwarding to chats or sharing as an image, for published posts only. It runs outside
// runBusy, so the page does not count as busy while the sheets are open.
QCoro::Task<> CommunityDetailState::doShare()
{
    if (!m_post || m_post->state() != QLatin1String("published") || busy())
        co_return;
    QPointer<CommunityDetailState> self(this);
    ViewContext context = ViewContext::of(*this);
    std::vector<SheetAction> actions{{QStringLiteral("friend"), detailText("转发给好友", "Forward to a friend")},
                                     {QStringLiteral("image"), detailText("生成图片分享", "Share as image")}};
    auto choosing = showActionSheet(context, std::move(actions));
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    if (!chosen || !self || !m_post)
        co_return;
    // A copy, because the held post may be replaced or cleared while the next sheet is open; the
    // card and the image page then still describe the post that was chosen.
    const CommunityPost post = *m_post;
    if (chosen->toString() == QLatin1String("image")) {
        auto opening = openCommunitySharePage(context, container(), post);
        co_await std::move(opening);
        co_return;
    }
    if (chosen->toString() != QLatin1String("friend"))
        co_return;
    try {
        auto picking = showForwardSheet(context, container());
        const std::optional<std::vector<qint64>> rooms = co_await std::move(picking);
        // read() is called on the page itself, so self is tested first. If the page is gone, sync
        // stays null and the check below ends the flow.
        const std::shared_ptr<ChatSync> sync = self ? read(chatSyncProvider) : nullptr;
        if (!self || !mounted() || !rooms || rooms->empty() || !sync)
            co_return;
        const LinkCard card(postShareUri(post.id()), postShareTitle(appShowsChinese(), post), post.excerpt());
        // Rooms are served one after the other. The first failure ends the loop and shows its
        // error; the rooms before it already have the card, and the success message is skipped.
        for (const qint64 room : *rooms) {
            std::vector<ComposedPart> parts;
            parts.emplace_back(ComposedCard{card});
            auto sending = sync->sendComposed(room, std::move(parts));
            co_await std::move(sending);
        }
        if (self && mounted())
            toast(detailText("已转发给好友", "Forwarded"));
    } catch (...) {
        if (self && mounted())
            showErrorToast(context, std::current_exception());
    }
}

void CommunityDetailState::report()
{
    (void)doReport();
}

QCoro::Task<> CommunityDetailState::doReport()
{
    if (!m_post || busy())
        co_return;
    QPointer<CommunityDetailState> self(this);
    Prompts *prompts = ViewContext::of(*this).prompts();
    if (!prompts)
        co_return;
    PromptRequest request{detailText("举报信息", "Report post"), detailText("请说明违规或虚假内容", "Describe the issue"),
                          QString(), 500, 6};
    auto asking = prompts->prompt(std::move(request));
    const std::optional<QString> reason = co_await std::move(asking);
    // Only white space is no report.
    if (!reason || reason->trimmed().isEmpty() || !self || !mounted())
        co_return;
    // The trimmed text is held by value, since the prompt's answer should not be needed once the
    // action runs.
    BusyAction action = [this, self, text = reason->trimmed()]() -> QCoro::Task<> {
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto posting = repository->post(QStringLiteral("report"), Json{{"id", m_postId}, {"reason", text.toStdString()}});
        co_await std::move(posting);
        if (self && mounted())
            toast(detailText("举报已提交，平台将核查处理", "Report submitted for review"));
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
}

// ---- the author's actions ----------------------------------------------------------------------

void CommunityDetailState::withdraw()
{
    (void)doWithdraw();
}

// Asks first, then withdraws and loads the post again so that the page shows its new state.
QCoro::Task<> CommunityDetailState::doWithdraw()
{
    if (!m_post || busy())
        co_return;
    QPointer<CommunityDetailState> self(this);
    ConfirmOptions options;
    options.title = detailText("撤回这条信息？", "Withdraw this post?");
    auto asking = showConfirm(ViewContext::of(*this), detailText("撤回", "Withdraw"),
                              detailText("撤回后其他人将无法查看。", "Other people will no longer be able to view it."),
                              options);
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !mounted() || !m_post)
        co_return;
    // The revision is taken after the user's yes, from the post held at that moment, and stays
    // fixed even if m_post is replaced before the request goes out.
    BusyAction action = [this, self, revision = m_post->revision()]() -> QCoro::Task<> {
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto posting = repository->post(QStringLiteral("withdraw"), Json{{"id", m_postId}, {"revision", revision}});
        co_await std::move(posting);
        if (!self || !mounted())
            co_return;
        // Awaited inside the action, so the page stays busy until the new state has been loaded. A
        // failure of this load goes to m_loadError; the toast of the error handler is for the
        // withdrawal itself.
        auto loading = doLoad();
        co_await std::move(loading);
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
}

void CommunityDetailState::refreshPost()
{
    (void)doRefreshPost();
}

QCoro::Task<> CommunityDetailState::doRefreshPost()
{
    if (!m_post)
        co_return;
    QPointer<CommunityDetailState> self(this);
    BusyAction action = [this, self]() -> QCoro::Task<> {
        m_loadError = nullptr;
        emit changed();
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto posting = repository->post(QStringLiteral("confirm"), Json{{"id", m_postId}});
        const Json answer = co_await std::move(posting);
        if (!self || !mounted())
            co_return;
        toast(detailText("信息已刷新", "Post refreshed"));
        // If the answer is the post itself, it is shown directly and saves a request. Otherwise
        // the post is loaded, without keeping the page busy for it.
        if (answersPost(answer, m_postId)) {
            setPost(CommunityPost::fromJson(answer));
            emit changed();
        } else {
            (void)doLoad();
        }
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
}

// Opens a route, waits until that page is closed and then loads, so that changes made there
// appear. An unknown route does nothing. The location is passed by value because it must outlive
// the caller across the wait.
QCoro::Task<> CommunityDetailState::openRoute(QString location)
{
    const std::shared_ptr<Router> router = read(routerProvider);
    if (!router || !router->hasRoute(location))
        co_return;
    QPointer<CommunityDetailState> self(this);
    auto pushing = router->pushUntilClosed(location);
    co_await std::move(pushing);
    if (self && mounted())
        load();
}

void CommunityDetailState::edit()
{
    if (m_post && m_post->canEdit())
        (void)openRoute(QStringLiteral("/community/edit/") + QString::number(m_postId));
}

void CommunityDetailState::openTask()
{
    if (!m_post)
        return;
    // Posts without a reward task end here, since a task id starts at 1.
    const std::int64_t task = jsonInt(jsonField(m_post->reward(), "task_id"));
    if (task < 1)
        return;
    QPointer<CommunityDetailState> self(this);
    // The coroutine gets its values as parameters and not as captures. The lambda object is gone
    // when openTask returns, while parameters are copied into the coroutine's frame and remain
    // valid after the first wait.
    auto run = [](QPointer<CommunityDetailState> self, ViewContext context, qint64 task) -> QCoro::Task<> {
        auto pushing = pushNamedPage(context, QStringLiteral("task-detail"), {{QStringLiteral("taskId"), task}});
        co_await std::move(pushing);
        if (self && self->mounted())
            self->load();
    };
    (void)run(self, ViewContext::of(*this), task);
}

void CommunityDetailState::openAuthor()
{
    if (!m_post)
        return;
    // The same function decides authorTappable in post(), so what looks tappable and what opens a
    // page agree.
    const std::optional<QString> route = postApplicationTap(*m_post);
    const std::shared_ptr<Router> router = read(routerProvider);
    if (route && router && router->hasRoute(*route))
        router->push(*route);
}

void CommunityDetailState::openPhotos(int index)
{
    if (!m_post)
        return;
    QVariantMap properties{{QStringLiteral("postId"), double(m_postId)}, {QStringLiteral("startIndex"), index}};
    // The gallery's like pill follows this page's like.
    if (m_post->canInteract())
        properties.insert(QStringLiteral("source"), QVariant::fromValue<QObject *>(this));
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("community-gallery"), std::move(properties));
}

// ---- replies ---------------------------------------------------------------------------------

void CommunityDetailState::sendReply()
{
    (void)doSendReply();
}

// Sends the reply and, on success, puts it into the list without a reload. Errors are caught in
// here and shown with the replies through m_repliesError, where they can also bring up the verify
// button, and not as a toast.
QCoro::Task<> CommunityDetailState::doSendReply()
{
    if (busy() || m_replyText.trimmed().isEmpty() || !m_post || !m_post->canInteract())
        co_return;
    // Text, target and key are read only when a new request is made; a kept one is sent again
    // unchanged. A reply_to of 0 means an answer to the post itself.
    if (!m_pendingReply)
        m_pendingReply = Json{{"id", m_postId},
                              {"body", m_replyText.trimmed().toStdString()},
                              {"reply_to", m_replyTarget ? jsonInt(jsonField(*m_replyTarget, "id")) : 0},
                              {"request_key", newRequestKey().toStdString()}};
    // Loads in flight were started before this reply existed and would overwrite the list and the
    // count without it. Both are outdated here, and since they no longer clear their flags, that
    // follows.
    ++m_generation;
    ++m_repliesGeneration;
    m_loading = false;
    m_repliesLoading = false;
    m_repliesError = nullptr;
    emit changed();
    QPointer<CommunityDetailState> self(this);
    BusyAction action = [this, self, request = *m_pendingReply]() -> QCoro::Task<> {
        try {
            const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
            if (!repository)
                throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
            auto posting = repository->post(QStringLiteral("comment"), request);
            const Json answer = co_await std::move(posting);
            if (!self || !mounted())
                co_return;
            const std::int64_t id = jsonInt(jsonField(answer, "id"));
            // A repeated request can be answered with a reply that is already in the list. Then
            // neither a row nor the count is added a second time.
            const bool known = std::any_of(m_replies.begin(), m_replies.end(),
                                           [id](const Json &r) { return jsonInt(jsonField(r, "id")) == id; });
            if (!known && answer.is_object()) {
                // The list runs from the highest id down, so the new reply goes in front.
                std::vector<Json> next{answer};
                next.insert(next.end(), m_replies.begin(), m_replies.end());
                showReplies(std::move(next));
                // The shown count is raised by hand, from 4 to 5 for example, as no load follows.
                if (m_post)
                    setPost(m_post->merged(Json{{"comment_count", m_post->commentCount() + 1}}));
            }
            // The field, the target and the kept request are cleared only after success; a failure
            // leaves the text in place.
            setReplyText(QString());
            m_replyTarget.reset();
            m_pendingReply.reset();
            emit changed();
            if (jsonText(jsonField(answer, "state")) == QLatin1String("pending"))
                toast(detailText("回复已提交，审核后展示", "Reply submitted and shown after review"));
            emit replyFocusRequested(false);
        } catch (...) {
            if (!self || !mounted())
                co_return;
            m_repliesError = std::current_exception();
            // A refusal of the service itself frees the field; anything else keeps the request
            // for a retry under the same key.
            if (isClientError(m_repliesError))
                m_pendingReply.reset();
            emit changed();
        }
    };
    // Has no error handler, because the action catches its failures itself.
    auto running = runBusy(std::move(action));
    co_await std::move(running);
}

// Looks for the id among the replies held; an unknown one changes nothing.
void CommunityDetailState::replyTo(double id)
{
    for (const Json &r : m_replies)
        if (jsonInt(jsonField(r, "id")) == qint64(id)) {
            // A copy, so the target survives a refresh or a change of the list.
            m_replyTarget = r;
            emit changed();
            emit replyFocusRequested(true);
            return;
        }
}

// A kept request already contains its target. Clearing it now would show something other than what
// the retry sends, so the target stays until that request is settled.
void CommunityDetailState::clearReplyTarget()
{
    if (busy() || m_pendingReply)
        return;
    m_replyTarget.reset();
    emit changed();
}

void CommunityDetailState::removeReply(double id)
{
    (void)doRemoveReply(qint64(id));
}

// Deletes one reply after a confirmation and takes it out of the list without a reload.
QCoro::Task<> CommunityDetailState::doRemoveReply(qint64 id)
{
    if (busy())
        co_return;
    QPointer<CommunityDetailState> self(this);
    ConfirmOptions options;
    options.title = detailText("删除这条回复？", "Delete this reply?");
    auto asking = showConfirm(ViewContext::of(*this), detailText("删除", "Delete"), QString(), options);
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !mounted())
        co_return;
    // Done after the confirmation, so a cancelled dialog leaves running loads alone. From here on,
    // a list requested earlier could bring the deleted reply back and is dropped.
    ++m_generation;
    ++m_repliesGeneration;
    m_loading = false;
    m_repliesLoading = false;
    emit changed();
    BusyAction action = [this, self, id]() -> QCoro::Task<> {
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto posting = repository->post(QStringLiteral("comment_remove"), Json{{"id", id}});
        co_await std::move(posting);
        if (!self || !mounted())
            co_return;
        // Only the reply itself is taken out. Answers to it stay in the list, and replyThreads
        // makes a reply whose parent is missing the root of its own thread.
        std::vector<Json> next;
        for (const Json &r : m_replies)
            if (jsonInt(jsonField(r, "id")) != id)
                next.push_back(r);
        showReplies(std::move(next));
        // An answer to the deleted reply can no longer be written, so it stops being the target.
        if (m_replyTarget && jsonInt(jsonField(*m_replyTarget, "id")) == id)
            m_replyTarget.reset();
        // Lowered by one but held at 0, so a count that was already 0 does not become -1.
        if (m_post)
            setPost(m_post->merged(Json{{"comment_count", std::max<std::int64_t>(0, m_post->commentCount() - 1)}}));
        emit changed();
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
}

void CommunityDetailState::verify()
{
    (void)openVerifyPage(ViewContext::of(*this));
}

// ---- tips and paid pins ------------------------------------------------------------------------

void CommunityDetailState::tip()
{
    (void)doTip();
}

void CommunityDetailState::pin()
{
    (void)doPin();
}

// Tells whether a payment may go on. It waits for the community start data and, if the user has no
// pay password, opens the page to set one and answers false.
QCoro::Task<bool> CommunityDetailState::payReady()
{
    QPointer<CommunityDetailState> self(this);
    ProviderContainer &c = container();
    auto loading = c.future(communityBootProvider);
    const CommunityBoot boot = co_await std::move(loading);
    if (!self || !mounted())
        co_return false;
    if (!boot.hasPayPassword) {
        // Nothing is paid in this run: the user taps again once a pay password is set.
        auto opening = openPayPasswordPage(ViewContext::of(*this), c, PayPasswordMode::Set);
        co_await std::move(opening);
        // Drops the cached start data, so the next tap reads afresh whether a pay password exists.
        if (self)
            invalidate(communityBootProvider);
        co_return false;
    }
    co_return true;
}

// Has the page open the tip or the pin sheet and waits for its answer. An invalid QVariant means
// that no payment is possible or the page is gone.
QCoro::Task<QVariant> CommunityDetailState::paymentChoice(bool tipSheet)
{
    QPointer<CommunityDetailState> self(this);
    auto checking = payReady();
    const bool ready = co_await std::move(checking);
    if (!ready || !self || !mounted())
        co_return QVariant();
    // The page is the parent, so the object is destroyed with it. The QPointer below shows whether
    // that happened during the wait, and only an object that still exists is deleted.
    auto *result = new QelOverlayResult(this);
    if (tipSheet)
        emit tipSheetRequested(result);
    else
        emit pinSheetRequested(result);
    QPointer<QelOverlayResult> held(result);
    auto waiting = awaitOverlayResult(result);
    const QVariant answer = co_await std::move(waiting);
    if (held)
        held->deleteLater();
    co_return answer;
}

// Asks for the proof of payment, sends the request and shows the outcome. It goes round again only
// after a pay password error that the user wants to retry. True means the payment was accepted, on
// which doTip and doPin discard their request key.
QCoro::Task<bool> CommunityDetailState::pay(QString amount, QString title, QString action, Json body, QString doneText)
{
    QPointer<CommunityDetailState> self(this);
    ProviderContainer &c = container();
    const ViewContext context = ViewContext::of(*this);
    PayProofOptions options{true, true};
    for (;;) {
        auto asking = requestPayProof(context, c, amount, title, options);
        const std::optional<PayProof> proof = co_await std::move(asking);
        if (!proof || !self || !mounted())
            co_return false;
        // The failure is stored and handled after the try block, because C++ does not allow
        // co_await inside a catch handler and the password dialog has to be awaited.
        std::exception_ptr failure;
        Json answer;
        try {
            const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
            if (!repository)
                throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
            // The proof lives only in this request's body.
            Json paid = body;
            // Each round lays the proof over a fresh copy of body. A second try thus carries the
            // same request key but nothing of the proof that was refused.
            const Json proofJson = proof->toJson();
            for (auto it = proofJson.begin(); it != proofJson.end(); ++it)
                paid[it.key()] = *it;
            auto sending = repository->post(action, std::move(paid));
            answer = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        // The page is gone, so nothing can be shown, but the result is still reported truthfully.
        if (!self || !mounted())
            co_return !failure;
        if (!failure) {
            // The balance has changed, so the cached wallet must be read again.
            invalidate(walletProvider);
            toast(doneText);
            if (answersPost(answer, m_postId)) {
                setPost(CommunityPost::fromJson(answer));
                emit changed();
            } else {
                // An answer that is not the post: what was paid shows after a load.
                (void)doLoad();
            }
            co_return true;
        }
        const QString code = detailCode(failure);
        // After any failure, a further round asks without the fingerprint option.
        options.fingerprint = false;
        // Only these two codes can lead to another round. Each other failure ends the payment with
        // a message.
        if (code == QLatin1String("PAY_PASSWORD_INVALID") || code == QLatin1String("PAY_PASSWORD_LOCKED")) {
            auto handling = handlePayPasswordError(context, c, failure);
            const bool again = co_await std::move(handling);
            if (again && self && mounted())
                continue;
            co_return false;
        }
        toastError(failure);
        // It may have been paid: the summary shows it after a load, and the kept key makes a
        // retry the same payment.
        if (community::mayHaveReachedService(failure))
            (void)doLoad();
        co_return false;
    }
}

// Lets the user choose an amount and pays it as a tip. Both steps run inside one busy action.
QCoro::Task<> CommunityDetailState::doTip()
{
    if (!m_post || busy() || !m_post->tipEnabled())
        co_return;
    QPointer<CommunityDetailState> self(this);
    // One flow from the tap: the start data, the sheet, the proof and the request; a second tap
    // finds the page busy.
    BusyAction action = [this, self]() -> QCoro::Task<> {
        auto asking = paymentChoice(true);
        const QVariant chosen = co_await std::move(asking);
        // A closed sheet gives an invalid value, which becomes an empty string. tipAmountAccepted
        // needs at least one digit, so the flow ends there without a special case.
        const QString amount = chosen.toString().trimmed();
        if (!self || !mounted() || !m_post || !community::tipAmountAccepted(amount))
            co_return;
        // The key stays with the amount. If a tip of "5" fails without a clear result, the next
        // "5" goes out under the same key, while "6" gets a new one.
        if (m_tipAmount != amount || !m_tipKey) {
            m_tipAmount = amount;
            m_tipKey = newRequestKey();
        }
        const bool zh = appShowsChinese();
        Json body{{"id", m_postId}, {"amount", amount.toStdString()}, {"request_key", m_tipKey->toStdString()}};
        auto paying = pay(amount + (zh ? QStringLiteral(" 豆") : QStringLiteral(" beans")),
                          detailText("打赏这篇帖子", "Tip this post"), QStringLiteral("tip"), std::move(body),
                          detailText("已打赏", "Tip sent"));
        const bool paid = co_await std::move(paying);
        // Once paid, the key is dropped, so a second tip of the same amount counts as a payment of
        // its own.
        if (paid && self) {
            m_tipAmount.reset();
            m_tipKey.reset();
        }
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
}

// Lets the author choose a pin package and pays for it, in the same way as doTip.
QCoro::Task<> CommunityDetailState::doPin()
{
    if (!m_post || busy() || m_post->pinPackages().empty())
        co_return;
    QPointer<CommunityDetailState> self(this);
    BusyAction action = [this, self]() -> QCoro::Task<> {
        auto asking = paymentChoice(false);
        const QVariant chosen = co_await std::move(asking);
        if (!self || !mounted() || !m_post || !chosen.isValid())
            co_return;
        // The sheet answers with a position in this list, as numbered by pinPackages(). The list
        // is read again after the wait, so the position is checked against its present size: with
        // two packages, 0 and 1 pass and 2 ends the flow.
        const std::vector<Json> packages = m_post->pinPackages();
        bool ok = false;
        const int index = chosen.toInt(&ok);
        if (!ok || index < 0 || size_t(index) >= packages.size())
            co_return;
        const Json package = packages[size_t(index)];
        const std::int64_t days = jsonInt(jsonField(package, "days"));
        const std::int64_t minor = jsonInt(jsonField(package, "minor"));
        // A package without a positive length and price is not offered for payment.
        if (days <= 0 || minor <= 0)
            co_return;
        // The key belongs to the package's days and price: another price is another payment.
        const std::pair<std::int64_t, std::int64_t> wanted{days, minor};
        if (m_pinFor != wanted || !m_pinKey) {
            m_pinFor = wanted;
            m_pinKey = newRequestKey();
        }
        const bool zh = appShowsChinese();
        Json body{{"id", m_postId}, {"days", days}, {"minor", minor}, {"request_key", m_pinKey->toStdString()}};
        const QString title = zh ? QStringLiteral("置顶 %1 天").arg(days) : QStringLiteral("Pin for %1 days").arg(days);
        auto paying = pay(jsonText(jsonField(package, "amount")) + (zh ? QStringLiteral(" 豆") : QStringLiteral(" beans")),
                          title, QStringLiteral("pin"), std::move(body), detailText("已置顶", "Pinned"));
        const bool paid = co_await std::move(paying);
        // Pinning again for the same days and price is a new payment, so the key does not outlive
        // a success.
        if (paid && self) {
            m_pinFor.reset();
            m_pinKey.reset();
        }
    };
    auto running = runBusy(std::move(action), QVariant(), errorHandler());
    co_await std::move(running);
}

// Tests the text by the same rule, trimmed in the same way, as doTip does later. An amount
// accepted here is therefore not dropped silently there.
bool CommunityDetailState::takeTipAmount(const QString &text)
{
    if (community::tipAmountAccepted(text.trimmed()))
        return true;
    toast(detailText("请输入至少 1 的金额", "Enter at least 1"));
    return false;
}

// ---- what the page shows ---------------------------------------------------------------------

CommunityDetailState::View CommunityDetailState::view() const
{
    // A held post wins over an error, so a failed reload does not replace the page. Without a post
    // and without an error the page counts as loading, also before the first request.
    if (m_post)
        return Shown;
    return m_loadError ? Failed : Loading;
}

QString CommunityDetailState::failureText() const
{
    return m_loadError ? moduleErrorText(AppLocale::instance().localizations(), m_loadError) : QString();
}

bool CommunityDetailState::showShare() const
{
    // The same condition under which doShare goes ahead.
    return m_post && m_post->state() == QLatin1String("published");
}

// Computes all display values anew from the held post, in the current language and at the current
// time. Without a post it returns the defaults.
DetailPostValue CommunityDetailState::post() const
{
    DetailPostValue v;
    if (!m_post)
        return v;
    const CommunityPost &p = *m_post;
    const Json &map = p.json();
    const bool zh = appShowsChinese();
    const std::int64_t now = detailNow();
    v.postId = double(p.id());
    v.revision = double(p.revision());
    v.title = p.title();
    v.pinned = p.pinned();
    // A pinned post gets its title line even if the title is blank.
    v.showsTitle = p.pinned() || !p.title().trimmed().isEmpty();
    v.body = p.body();
    for (const std::int64_t id : p.images())
        v.images << double(id);
    const bool published = p.state() == QLatin1String("published");
    const bool expired = p.expired(now);
    // The order decides the tag: an unpublished post is inactive whatever else it is, a reward
    // post shows the state of its reward, and only then does expiry count.
    if (!published)
        v.stateTag = localizedPick(zh, "未生效", "Inactive");
    else if (p.isReward())
        v.stateTag = postRewardLabel(zh, p);
    else
        v.stateTag = expired ? localizedPick(zh, "已过期", "Expired") : localizedPick(zh, "还在", "Available");
    // The positive colour needs a published, unexpired post, and for a reward also one that is
    // still open.
    v.stateSuccess = published && !expired &&
                     (!p.isReward() || jsonText(jsonField(p.reward(), "state")) == QLatin1String("open"));
    v.categoryTag = jsonText(jsonField(map, "category_title"));
    if (!p.isReward())
        v.validityTag = p.expireDays() > 0 ? postExpiryLabel(zh, p, now) : localizedPick(zh, "长期有效", "Long-term");
    if (p.shownAt() > 0)
        v.timeText = postTimeLabel(zh, AppLocale::instance().locale().bcp47Name(), p.shownAt(),
                                   QDateTime::currentMSecsSinceEpoch());
    const Json reward = p.reward();
    // Only a reward that is an object gives a line. The code "QMD" is written as 雀雀豆 in Chinese,
    // so an amount of 20 reads "悬赏 20 雀雀豆" there and "Reward 20 QMD" in English.
    if (reward.is_object()) {
        const QString currency = jsonText(jsonField(reward, "currency"));
        const QString amount = jsonText(jsonField(reward, "amount"));
        v.rewardLine = zh ? QStringLiteral("悬赏 ") + amount + QLatin1Char(' ') +
                                (currency == QLatin1String("QMD") ? QStringLiteral("雀雀豆") : currency)
                          : QStringLiteral("Reward ") + amount + QLatin1Char(' ') + currency;
        v.showTask = jsonInt(jsonField(reward, "task_id")) > 0;
    }
    const Json tipMap = p.tip();
    const std::int64_t tips = jsonInt(jsonField(tipMap, "count"));
    if (tips > 0) {
        const QString total = jsonText(jsonField(tipMap, "total"));
        v.tipLine = zh ? QStringLiteral("已有 %1 人打赏 %2 雀雀豆").arg(tips).arg(total)
                       : QStringLiteral("%1 tips · %2 beans").arg(tips).arg(total);
    }
    v.author = jsonText(jsonField(map, "author"));
    v.avatar = jsonText(jsonField(map, "avatar"));
    v.authorSeed = double(jsonInt(jsonField(map, "user_id")));
    v.application = !jsonField(map, "service_id").is_null();
    v.authorTappable = postApplicationTap(p).has_value();
    v.placeText = postPlaceLabel(zh, p);
    v.canInteract = p.canInteract();
    v.liked = p.liked();
    const std::int64_t likes = p.likeCount();
    // No badge for 0, the plain number up to 99, and "99+" from 100 on.
    v.likeBadge = likes <= 0 ? QString() : likes > 99 ? QStringLiteral("99+") : QString::number(likes);
    v.mine = p.mine();
    v.published = published;
    // The author does not see the button on an own post, nor does anyone on an expired or
    // unpublished one.
    v.showContact = !p.mine() && published && !expired;
    v.contactText = p.hasContact() ? localizedPick(zh, "立即联系", "Contact now") : localizedPick(zh, "联系", "Contact");
    v.showTip = p.tipEnabled();
    if (p.mine()) {
        const QString reason = jsonText(jsonField(map, "review_reason")).trimmed();
        // The reason is shown only while the post is rejected, even if the service still sends one
        // in another state.
        if (p.state() == QLatin1String("rejected"))
            v.reviewNote = reason;
        // The former city is inferred, not read from a field: an own post that cannot be edited,
        // is no reward and has not been removed gets this note.
        if (!p.canEdit() && !p.isReward() && p.state() != QLatin1String("removed"))
            v.cityNote = localizedPick(zh, "原城市的信息仅保留本人管理，不在城市信息流展示。",
                                       "Posts from your previous city are kept here for your management only.");
    }
    return v;
}

// Gathers the management box that only the author sees; for other readers it comes back empty. The
// rows depend on which facts the post has.
DetailInfoValue CommunityDetailState::information() const
{
    DetailInfoValue v;
    if (!m_post || !m_post->mine())
        return v;
    const CommunityPost &p = *m_post;
    const Json &map = p.json();
    const bool zh = appShowsChinese();
    const QString state = p.state();
    const PostStatusTag status = postStatusTag(zh, p, true);
    v.statusText = status.text;
    v.statusTone = int(status.tone);
    if (!p.isReward() && p.expireDays() > 0)
        v.rows << DetailInfoRowValue{QStringLiteral("⏱"), localizedPick(zh, "有效期至", "Valid until"),
                                     formatUnixTime(jsonField(map, "expires_at"))};
    if (jsonTrue(jsonField(map, "has_location")) || !jsonField(map, "distance_m").is_null()) {
        QString place = postPlaceLabel(zh, p);
        const QString distance = postDistanceLabel(zh, p);
        // The separator stands only between two texts, so a distance without a place name does not
        // begin with a dot.
        if (!distance.isEmpty())
            place += (place.isEmpty() ? QString() : QStringLiteral(" · ")) + distance;
        v.rows << DetailInfoRowValue{QStringLiteral("⌖"), localizedPick(zh, "区域 / 位置", "Area / location"), place};
    }
    const QString visibility = p.visibility();
    // Only a narrower audience is worth a row; "public", "city" and an empty value add none.
    if (!visibility.isEmpty() && visibility != QLatin1String("public") && visibility != QLatin1String("city"))
        v.rows << DetailInfoRowValue{QStringLiteral("◐"), localizedPick(zh, "可见范围", "Visibility"),
                                     postVisibilityLabel(zh, visibility)};
    if (p.pinned())
        v.rows << DetailInfoRowValue{QStringLiteral("▲"), localizedPick(zh, "置顶至", "Pinned until"),
                                     formatUnixTime(jsonField(map, "pin_until"))};
    // The compose page edits posts once it is there.
    const std::shared_ptr<Router> router = read(routerProvider);
    // Editing is offered only if the router knows the route, so the button does not lead nowhere.
    v.canEdit = p.canEdit() && router && router->hasRoute(QStringLiteral("/community/edit/") + QString::number(m_postId));
    v.canRefresh = !p.isReward() && state == QLatin1String("published");
    v.refreshedToday = p.refreshedToday(detailNow());
    v.refreshText = v.refreshedToday ? localizedPick(zh, "今天已刷新", "Refreshed today")
                                     : localizedPick(zh, "刷新信息", "Refresh post");
    v.canPin = !p.pinPackages().empty();
    v.pinText = p.pinned() ? localizedPick(zh, "延长置顶", "Extend pin") : localizedPick(zh, "付费置顶", "Pin this post");
    v.canWithdraw = state != QLatin1String("withdrawn") && state != QLatin1String("removed");
    // Computed last, as it sums up the fields above: the box appears as soon as one of them has
    // something to show or to do.
    v.shown = !v.rows.isEmpty() || v.canEdit || v.canRefresh || v.canPin || v.canWithdraw || !v.statusText.isEmpty();
    return v;
}

QStringList CommunityDetailState::tipPresets() const
{
    QStringList out;
    if (!m_post)
        return out;
    for (const Json &preset : m_post->tipPresets()) {
        // A preset without an amount is left out, as it would make an empty button.
        const QString amount = jsonText(jsonField(preset, "amount"));
        if (!amount.isEmpty())
            out << amount;
    }
    return out;
}

QList<PinPackageValue> CommunityDetailState::pinPackages() const
{
    QList<PinPackageValue> out;
    if (!m_post)
        return out;
    const bool zh = appShowsChinese();
    int index = 0;
    for (const Json &package : m_post->pinPackages()) {
        const std::int64_t days = jsonInt(jsonField(package, "days"));
        // The index is the package's position in the post's list, and doPin uses it to find the
        // package again. Leaving out or reordering entries here would make it point to another
        // package.
        out << PinPackageValue{index++,
                               zh ? QStringLiteral("置顶 %1 天").arg(days) : QStringLiteral("Pin for %1 days").arg(days),
                               jsonText(jsonField(package, "amount")) + beans(zh)};
    }
    return out;
}

QString CommunityDetailState::repliesHeader() const
{
    // The total held in the post, not the number of replies loaded, as older pages may not have
    // been fetched yet.
    const std::int64_t count = m_post ? m_post->commentCount() : 0;
    return appShowsChinese() ? QStringLiteral("回复 · %1").arg(count) : QStringLiteral("%1 replies").arg(count);
}

QString CommunityDetailState::repliesErrorText() const
{
    return m_repliesError ? moduleErrorText(AppLocale::instance().localizations(), m_repliesError) : QString();
}

bool CommunityDetailState::showVerify() const
{
    // With no reply error the code is empty and the answer is false. The button thus goes away as
    // soon as the error is cleared by the next reply load or sending.
    return detailCode(m_repliesError) == QLatin1String("COMMUNITY_VERIFY_REQUIRED");
}

QString CommunityDetailState::replyTargetText() const
{
    if (!m_replyTarget)
        return {};
    // Taken from the copy kept by replyTo, so the name stays even if the reply is no longer in the
    // list.
    return detailText("回复 ", "Reply to ") + jsonText(jsonField(*m_replyTarget, "author"));
}

} // namespace velmora
