/*
 * Drives a feed page: it keeps the filters and the shown posts, loads posts through the repository
 * and answers what the page should draw. start() resets the state for the current user and follows
 * the boot data. A new boot, a tab or a filter then leads to a load, in which doLoad sends the
 * query from nextRequest, merges the reply and passes the posts to the model through show().
 * m_generation ties this together: a load notes its number and drops its answer if the number has
 * moved since. Coroutines that touch the page after waiting test a QPointer to it first.
 */
#include "pages/community/community_feed_state.h"

#include "core/api/api_exception.h"
#include "core/format/labels.h"
#include "data/community_labels.h"
#include "data/community_repository.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/community/location_consent.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/community.h"
#include "state/session.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace velmora {

using namespace community;

namespace {

QString feedText(const char *zh, const char *en)
{
    return localizedPick(zh, en);
}

// The error must not be null, since rethrowing a null exception_ptr is undefined. Exceptions other
// than ApiException count as no match.
bool apiCodeIs(const std::exception_ptr &error, std::initializer_list<const char *> codes)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        for (const char *code : codes)
            if (e.code() == QLatin1String(code))
                return true;
    } catch (...) {
    }
    return false;
}

// A null error gives an empty text, so callers can pass their error field without testing it.
QString feedErrorText(const std::exception_ptr &error)
{
    return error ? moduleErrorText(AppLocale::instance().localizations(), error) : QString();
}

} // namespace

// ---- the rows --------------------------------------------------------------------------------

QVariant CommunityPostsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FeedRow &row = rows()[size_t(index.row())];
    const CommunityPost &p = row.post;
    const bool zh = appShowsChinese();
    switch (role) {
    case PostIdRole:
        // Ids go out as double, the number type of QML, which holds whole numbers exactly up to
        // 2^53.
        return double(p.id());
    case RevisionRole:
        return double(p.revision());
    case TitleRole:
        return p.title();
    case BodyRole:
        return p.body();
    case PinnedRole:
        return p.pinned();
    case ShowsTitleRole:
        return showsTitleLine(p);
    case PinInBodyRole:
        return pinInBody(p);
    case TagTextRole:
        // The last argument is true just for one's own posts that are not published. TagToneRole
        // must pass the same arguments, or text and tone would disagree.
        return postStatusTag(zh, p, p.mine() && p.state() != QLatin1String("published")).text;
    case TagToneRole:
        return int(postStatusTag(zh, p, p.mine() && p.state() != QLatin1String("published")).tone);
    case TagTappableRole:
        // A tag reacts to taps when the model allows it, the post is someone else's and it has a
        // real category id, from 1 up.
        return m_tagTaps && !p.mine() && p.categoryId() >= 1;
    case CategoryIdRole:
        return double(p.categoryId());
    case MetaLineRole:
        return cardMetaLine(zh, p, AppLocale::instance().locale().bcp47Name(), QDateTime::currentMSecsSinceEpoch());
    case RewardTextRole:
        return rewardTagText(zh, p);
    case ImagesRole: {
        QVariantList ids;
        for (const std::int64_t id : p.images())
            ids << double(id);
        return ids;
    }
    case LikedRole:
        return p.liked();
    case LikeTextRole:
        return likeLabel(zh, p.liked(), p.likeCount());
    case LikeEnabledRole:
        // The like button is off while a like for this row is being sent, which keeps a second tap
        // from sending another.
        return p.canInteract() && !row.liking;
    case ReplyTextRole:
        return replyLabel(zh, p.commentCount());
    case CanInteractRole:
        return p.canInteract();
    case AuthorRole:
        return jsonText(jsonField(p.json(), "author"));
    case AuthorSeedRole:
        return double(jsonInt(jsonField(p.json(), "user_id")));
    case AvatarRole:
        return jsonText(jsonField(p.json(), "avatar"));
    case ApplicationRole:
        return !jsonField(p.json(), "service_id").is_null();
    case ApplicationTapRole:
        return postApplicationTap(p).value_or(QString());
    case HasLocationRole:
        return jsonTrue(jsonField(p.json(), "has_location"));
    case DistanceTextRole:
        return postDistanceLabel(zh, p);
    case LikingRole:
        return row.liking;
    default:
        return {};
    }
}

// These names are what QML delegates bind to; a new role needs an entry here as well as a case in
// data().
QHash<int, QByteArray> CommunityPostsModel::roleNames() const
{
    return {{PostIdRole, "postId"},         {RevisionRole, "revision"},
            {TitleRole, "title"},           {BodyRole, "body"},
            {PinnedRole, "pinned"},         {ShowsTitleRole, "showsTitle"},
            {PinInBodyRole, "pinInBody"},   {TagTextRole, "tagText"},
            {TagToneRole, "tagTone"},       {TagTappableRole, "tagTappable"},
            {CategoryIdRole, "categoryId"}, {MetaLineRole, "metaLine"},
            {RewardTextRole, "rewardText"}, {ImagesRole, "images"},
            {LikedRole, "liked"},           {LikeTextRole, "likeText"},
            {LikeEnabledRole, "likeEnabled"}, {ReplyTextRole, "replyText"},
            {CanInteractRole, "canInteract"}, {AuthorRole, "author"},
            {AuthorSeedRole, "authorSeed"}, {AvatarRole, "avatar"},
            {ApplicationRole, "application"}, {ApplicationTapRole, "applicationTap"},
            {HasLocationRole, "hasLocation"}, {DistanceTextRole, "distanceText"},
            {LikingRole, "liking"}};
}

int CommunityPostsModel::rowOf(qint64 id) const
{
    for (size_t i = 0; i < rows().size(); ++i)
        if (rows()[i].key() == id)
            return int(i);
    return -1;
}

// ---- the state -------------------------------------------------------------------------------

CommunityFeedState::CommunityFeedState(QObject *parent) : PageState(parent) {}

CommunityFeedState::CommunityFeedState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

CommunityFeedState::~CommunityFeedState() = default;

// Generates setters that store the value and emit configChanged only on a real change. They load
// nothing: start() and followUser() read the values, so they should be set before start().
#define FEED_SETTER(name, member, type)                                                                                \
    void CommunityFeedState::name(type v)                                                                              \
    {                                                                                                                  \
        if (member == v)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        emit configChanged();                                                                                          \
    }
FEED_SETTER(setMine, m_mine, bool)
FEED_SETTER(setSearching, m_searching, bool)
FEED_SETTER(setServiceId, m_serviceId, const QString &)
FEED_SETTER(setStateFilter, m_stateFilter, const QString &)
FEED_SETTER(setInitialChannel, m_initialChannel, const QString &)
FEED_SETTER(setInitialKind, m_initialKind, const QString &)
FEED_SETTER(setOpensPostsItself, m_opensPostsItself, bool)
#undef FEED_SETTER

bool CommunityFeedState::chinese() const
{
    return appShowsChinese();
}

// Repeated calls do nothing, so the listeners are connected once. followUser runs before the boot
// data is watched, because it clears m_lastBoot and the filters that bootChanged compares with the
// new boot.
void CommunityFeedState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_model.setTagTaps(!m_searching && m_serviceId.isEmpty());
    followUser(read(userIdProvider));
    listen(userIdProvider, [this](const std::optional<qint64> &user) { followUser(user); });
    watch(communityBootProvider, [this](const AsyncValue<CommunityBoot> &boot) { bootChanged(boot); });
    listen(appForegroundProvider, [this](const bool &foreground) { foregroundChanged(foreground); });
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, [this] {
        // The same posts are given to the model again, because their labels depend on the
        // language.
        show(m_posts);
        emit changed();
    });
}

void CommunityFeedState::followUser(std::optional<qint64> user)
{
    // The same user is skipped once a boot has been taken in; before that, the reset simply runs
    // again.
    if (m_userId == user && m_lastBoot)
        return;
    // Another user (or the first): a fresh feed, as if the page were made again.
    m_userId = user;
    // Moving the generation on makes a load still under way for the previous user drop its answer.
    ++m_generation;
    // A start channel is taken over if it is a known one and the page does not show own posts. The
    // start kind may be "info" or "reward"; other values mean no kind.
    m_channel = !m_mine && isChannel(m_initialChannel) ? m_initialChannel : QStringLiteral("city");
    m_kind = m_initialKind == QLatin1String("info") || m_initialKind == QLatin1String("reward") ? m_initialKind
                                                                                                 : QString();
    // Without a last boot, bootChanged treats the next one as a major change and starts a full
    // load.
    m_lastBoot.reset();
    m_categoryId = 0;
    m_districtCode.clear();
    m_nearest = false;
    m_position.reset();
    m_locationError = nullptr;
    m_categoriesExpanded = false;
    m_error = nullptr;
    m_loading = false;
    m_nextBefore = 0;
    m_liking.clear();
    m_resumeLoad = false;
    show({});
    emit changed();
}

void CommunityFeedState::bootChanged(const AsyncValue<CommunityBoot> &value)
{
    // The value is stored and announced before the checks, so that body() can show loading and
    // failure too. The filters below react only to a finished value.
    m_boot = value;
    emit changed();
    const CommunityBoot *next = value.valueOrNull();
    if (!next || value.isLoading())
        return;
    // A first boot, another city, another binding version or a change of open or closed is a major
    // change. The filters belong to the old city then, so they are dropped together.
    bool major = !m_lastBoot || m_lastBoot->cityId() != next->cityId() ||
                 m_lastBoot->bindingVersion() != next->bindingVersion() || m_lastBoot->open != next->open;
    if (major) {
        m_districtCode.clear();
        m_categoryId = 0;
        m_categoriesExpanded = false;
        m_position.reset();
        m_nearest = false;
        m_locationError = nullptr;
    } else {
        const auto hasDistrict = std::any_of(next->districts.begin(), next->districts.end(), [this](const Json &d) {
            return jsonText(jsonField(d, "code")) == m_districtCode;
        });
        if (!hasDistrict) {
            // A lost district counts as major only if one was chosen, so this test has to come
            // before the clear. With no district and no category chosen, major stays false and the
            // posts are just refreshed.
            major = major || !m_districtCode.isEmpty();
            m_districtCode.clear();
        }
        const auto hasCategory = std::any_of(next->categories.begin(), next->categories.end(), [this](const Json &c) {
            return jsonInt(jsonField(c, "id")) == m_categoryId;
        });
        if (!hasCategory) {
            major = major || m_categoryId != 0;
            m_categoryId = 0;
        }
    }
    m_lastBoot = *next;
    emit changed();
    // After the frame, as a build would.
    QTimer::singleShot(0, this, [self = QPointer<CommunityFeedState>(this), major] {
        if (!self)
            return;
        // A major change starts the list afresh. Otherwise a refresh merges the news into the
        // posts on screen, and doLoad skips it if a load is already running.
        if (major)
            self->plainLoad();
        else
            (void)self->doLoad(false, true);
    });
}

void CommunityFeedState::foregroundChanged(bool foreground)
{
    if (!foreground) {
        // Going to the background gives up the running load: its answer will carry an old
        // generation. A dropped page of further posts leaves m_nextBefore as it was, so it can be
        // asked for again.
        ++m_generation;
        // A plain load given up here would leave an empty list over posts that exist.
        if (m_loading && m_plainInFlight)
            m_resumeLoad = true;
        m_loading = false;
        m_plainInFlight = false;
        emit changed();
        return;
    }
    if (m_resumeLoad)
        plainLoad();
}

bool CommunityFeedState::cityOpen() const
{
    const CommunityBoot *b = boot();
    return b && b->open;
}

// Collects the current choices into a request. Only loading more sends the cursor; a first load
// and a refresh send 0. Own posts are not sorted by distance, so nearest is turned off for them.
FeedRequest CommunityFeedState::nextRequest(bool more) const
{
    FeedParams p;
    p.mine = m_mine;
    p.serviceId = m_serviceId;
    p.stateFilter = m_stateFilter;
    p.channel = m_channel;
    p.kind = m_kind;
    p.categoryId = m_categoryId;
    p.districtCode = m_districtCode;
    p.search = m_searchText;
    p.before = more ? m_nextBefore : 0;
    p.nearest = m_nearest && !m_mine;
    if (m_position)
        p.position = std::make_pair(m_position->latitude, m_position->longitude);
    FeedRequest r = feedRequest(p);
    // Replaces the location that feedRequest built from the bare pair with the position's own JSON
    // form.
    if (r.post && m_position)
        r.query["location"] = m_position->toJson();
    return r;
}

// Keeps m_posts and the model's rows in step and sets the liking flag of each row from m_liking.
// The list is taken by value, so show(m_posts) is a valid way to rebuild the rows.
void CommunityFeedState::show(std::vector<CommunityPost> posts)
{
    m_posts = std::move(posts);
    std::vector<FeedRow> rows;
    rows.reserve(m_posts.size());
    for (const CommunityPost &p : m_posts)
        rows.push_back({p, m_liking.contains(p.id())});
    m_model.setRows(std::move(rows));
}

int CommunityFeedState::rowOf(double id) const
{
    for (size_t i = 0; i < m_posts.size(); ++i)
        if (m_posts[i].id() == qint64(id))
            return int(i);
    return -1;
}

// A row outside the list gives 0, while rowOf answers -1 for an unknown id.
double CommunityFeedState::idAt(int row) const
{
    return row >= 0 && row < int(m_posts.size()) ? double(m_posts[size_t(row)].id()) : 0;
}

void CommunityFeedState::load()
{
    plainLoad();
}

void CommunityFeedState::loadMore()
{
    // Needs a cursor, no running load and no standing error. After a failure, scrolling therefore
    // does not repeat the request until another load clears m_error.
    if (m_nextBefore != 0 && !m_loading && !m_error)
        (void)doLoad(true, false);
}

// Runs the three kinds of load: plain with both flags false, the next page with more, and an
// update of the shown posts with refresh.
QCoro::Task<> CommunityFeedState::doLoad(bool more, bool refresh)
{
    // Further pages and refreshes give way to a running load. A plain load does not: it takes a
    // new generation, and the older load drops its answer.
    if ((more || refresh) && m_loading)
        co_return;
    // Own posts and channels other than city need just the boot data, while the city feed also
    // needs a bound, open city. A search with blank text is not sent either.
    const CommunityBoot *b = boot();
    // Unbound, the service answers COMMUNITY_CITY_REQUIRED, whose start data reload would ask
    // again: nothing is sent until a city is bound.
    if (!b || (!m_mine && m_channel == QLatin1String("city") && (!b->open || b->cityId() == 0)) ||
        (m_searching && m_searchText.trimmed().isEmpty())) {
        m_error = nullptr;
        m_loading = false;
        m_nextBefore = 0;
        show({});
        emit changed();
        co_return;
    }
    QPointer<CommunityFeedState> self(this);
    // From here on, anything that moves m_generation makes this load out of date.
    const quint64 g = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    m_plainInFlight = !more && !refresh;
    // A plain load empties the list before it asks, so posts of the old filter do not stay on
    // screen under the new one.
    if (!more && !refresh) {
        m_nextBefore = 0;
        show({});
        emit listRestarted();
    }
    emit changed();
    // The request is built before the first wait, so a filter changed later cannot alter it, and
    // after the cursor reset above.
    const FeedRequest request = nextRequest(more);
    const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
    std::exception_ptr failure;
    Json data;
    try {
        // Thrown inside the try, so a missing repository ends up in the same failure path as a
        // failed request.
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"), QString());
        if (refresh) {
            // The ids of the shown posts go along, and the reply can then name posts among them
            // that changed or were removed.
            std::vector<std::int64_t> ids;
            ids.reserve(m_posts.size());
            for (const CommunityPost &p : m_posts)
                ids.push_back(p.id());
            // Tells the repository whether the answer is still wanted: false once the page is gone
            // or another generation has begun.
            std::function<bool()> keepGoing = [self, g] { return self && self->m_generation == g; };
            data = co_await repository->refreshWithIds(request.action, request.query, std::move(ids),
                                                       std::move(keepGoing));
        } else if (request.post) {
            data = co_await repository->post(request.action, request.query);
        } else {
            data = co_await repository->get(request.action, request.query);
        }
    } catch (...) {
        // The error is kept instead of handled here, because the check for a stale load has to
        // come first; an outdated failure must not reach the page.
        failure = std::current_exception();
    }
    // self is tested before the member is read. A stale load leaves m_loading alone, since
    // whatever moved the generation on has set it anew.
    if (!self || m_generation != g)
        co_return;
    FeedReply reply;
    if (!failure) {
        try {
            // A malformed list throws here and is treated like a failed request, before anything
            // on screen has changed.
            reply = readFeedReply(data);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        // Merged lists are sorted with order(); a plain load shows the posts in the order the
        // service sent them.
        if (refresh)
            show(mergeRefresh(m_posts, reply, order()));
        else if (more) {
            // The two signals enclose the change of the rows, so a listener can act on the list
            // just before and just after it grows.
            emit aboutToMergeMore();
            show(mergeMore(m_posts, reply, order()));
            emit mergedMore();
        }
        else
            show(std::move(reply.list));
        // After a refresh this is the cursor of the newest page, so the next page may hold posts
        // already shown; mergeMore skips those.
        m_nextBefore = reply.next;
    } else if (more && apiCodeIs(failure, {"COMMUNITY_CURSOR_STALE"}) && !m_posts.empty() &&
               m_nextBefore != m_posts.back().id()) {
        // One retry from the last post shown; a second stale answer shows the banner.
        m_nextBefore = m_posts.back().id();
        // The retry waits for the event loop because m_loading is still true here, and doLoad
        // would turn it away. With cursor 90 and last post 84 the retry sends 84; if that is stale
        // too, the cursor equals the last id and the error branch is taken.
        QTimer::singleShot(0, this, [self] {
            if (self)
                (void)self->doLoad(true, false);
        });
    } else {
        // Posts already on screen stay. The codes below mean that the city data is out of date, so
        // it is asked for again.
        m_error = failure;
        if (apiCodeIs(failure, {"COMMUNITY_CITY_REQUIRED", "COMMUNITY_CITY_CLOSED", "COMMUNITY_DISTRICT_INVALID"}))
            invalidate(communityBootProvider);
    }
    m_loading = false;
    m_plainInFlight = false;
    emit changed();
}

void CommunityFeedState::refresh()
{
    (void)doRefresh();
}

// Goes straight to doLoad, without the checks for a running like and for boot data that doRefresh
// makes.
void CommunityFeedState::retryUpdate()
{
    (void)doLoad(false, true);
}

QCoro::Task<> CommunityFeedState::doRefresh()
{
    // No refresh starts while a like is being sent, as its answer could still hold the old like
    // state.
    if (!m_liking.isEmpty())
        co_return;
    // Without boot data there is no feed to refresh, so the boot is fetched instead and
    // bootChanged starts the load. An error is ignored here because failureText() reports it from
    // m_boot.
    if (!boot()) {
        QPointer<CommunityFeedState> self(this);
        invalidate(communityBootProvider);
        try {
            ProviderContainer &c = container();
            (void)co_await c.future(communityBootProvider);
        } catch (...) {
        }
        (void)self;
        co_return;
    }
    co_await doLoad(false, true);
}

// changed() is emitted only when the offset crosses 480, not on each scroll step. Within 280 of
// the end, a scroll by the user asks for more; loadMore's own checks absorb repeated calls.
void CommunityFeedState::scrolled(double offset, double remaining, bool userScroll)
{
    const bool backToTop = offset > 480;
    if (backToTop != m_showBackToTop) {
        m_showBackToTop = backToTop;
        emit changed();
    }
    if (userScroll && remaining < 280)
        loadMore();
}

void CommunityFeedState::tapTab(int index, bool scrolledDown)
{
    const std::vector<KindTab> all = kindTabs(chinese(), m_mine);
    if (index < 0 || index >= int(all.size()))
        return;
    // Tapping the current tab first scrolls back to the top; at the top it refreshes, unless a
    // load is running.
    if (index == activeTab()) {
        if (scrolledDown)
            emit scrollToTopRequested();
        else if (!m_loading)
            refresh();
        return;
    }
    const QString code = all[size_t(index)].code;
    // A tab sets either the channel or the kind: "friends" gives channel friends and no kind,
    // "reward" gives channel city and kind reward.
    m_channel = isChannel(code) ? code : QStringLiteral("city");
    m_kind = isChannel(code) ? QString() : code;
    m_districtCode.clear();
    m_categoryId = 0;
    m_nearest = false;
    m_position.reset();
    m_locationError = nullptr;
    // Tapping a tag filters by category, which belongs to the city channel, so tags elsewhere do
    // not react.
    m_model.setTagTaps(!m_searching && m_serviceId.isEmpty() && m_channel == QLatin1String("city"));
    plainLoad();
}

// Works as a toggle: with 7 selected, tapping 7 again gives 0, which means no category, and
// tapping 5 gives 5.
void CommunityFeedState::selectCategory(double id)
{
    const std::int64_t next = std::int64_t(id) == m_categoryId ? 0 : std::int64_t(id);
    if (next == m_categoryId)
        return;
    m_categoryId = next;
    plainLoad();
}

// Unlike selectCategory, a tag for the current category changes nothing, so tapping it does not
// clear the filter.
void CommunityFeedState::tagCategory(double id)
{
    if (std::int64_t(id) == m_categoryId || id < 1)
        return;
    m_categoryId = std::int64_t(id);
    plainLoad();
}

void CommunityFeedState::chooseCategory(const QVariant &id)
{
    // The sheet's answer: none when dismissed.
    if (!id.isValid() || !id.canConvert<double>())
        return;
    // categoryOptions gives its ids as strings, so "12" is turned back into a number here, and "0"
    // clears the filter.
    const std::int64_t chosen = std::int64_t(id.toDouble());
    if (chosen == m_categoryId)
        return;
    m_categoryId = chosen;
    plainLoad();
}

// Only the layout of the section changes, so nothing is loaded.
void CommunityFeedState::toggleCategories()
{
    m_categoriesExpanded = !m_categoriesExpanded;
    emit changed();
}

void CommunityFeedState::chooseArea(const QString &code)
{
    m_districtCode = code;
    plainLoad();
}

void CommunityFeedState::chooseSort(const QString &code)
{
    // The sort order does not switch yet: doNearest sets m_nearest once a position is there. Any
    // other code means newest.
    if (code == QLatin1String("nearest")) {
        (void)doNearest();
        return;
    }
    m_nearest = false;
    m_position.reset();
    m_locationError = nullptr;
    plainLoad();
}

// Clears everything that filtersActive() looks at, plus the position and its error. The channel
// stays.
void CommunityFeedState::resetFilters()
{
    m_kind.clear();
    m_categoryId = 0;
    m_districtCode.clear();
    m_nearest = false;
    m_position.reset();
    m_locationError = nullptr;
    plainLoad();
}

void CommunityFeedState::locateAgain()
{
    if (!m_locating)
        (void)doNearest();
}

void CommunityFeedState::dismissLocationError()
{
    m_locationError = nullptr;
    emit changed();
}

// Looks up the position and, if it gets one, sorts by distance. Without a position and without an
// error, the order stays as it was.
QCoro::Task<> CommunityFeedState::doNearest()
{
    QPointer<CommunityFeedState> self(this);
    const QString channel = m_channel;
    const quint64 generation = m_generation;
    m_locating = true;
    m_locationError = nullptr;
    emit changed();
    try {
        ProviderContainer &c = container();
        ViewContext context = ViewContext::of(*this);
        const std::optional<CommunityPosition> position = co_await locateOnce(context, c);
        // The position is used only if the channel is the same and m_generation has not moved
        // while locating; otherwise the user has moved on and it is dropped.
        if (self && position && m_channel == channel && m_generation == generation) {
            m_position = position;
            m_nearest = true;
            m_locating = false;
            // m_position and m_nearest are set first, because nextRequest reads them to build the
            // nearby request.
            plainLoad();
        }
    } catch (...) {
        if (self)
            m_locationError = std::current_exception();
    }
    // Runs after success, failure and a dropped position alike, so the locating label cannot get
    // stuck.
    if (self) {
        m_locating = false;
        emit changed();
    }
}

void CommunityFeedState::searchChanged(const QString &text)
{
    m_searchText = text;
    // Results for the previous text would no longer fit, so a load under way is made stale and the
    // list is emptied.
    ++m_generation;
    show({});
    m_nextBefore = 0;
    m_error = nullptr;
    // No request is sent while typing. m_loading is set so that the page looks busy until
    // searchSubmit, and it also holds off refreshes and further pages.
    m_loading = !text.trimmed().isEmpty();
    emit changed();
}

void CommunityFeedState::searchSubmit(const QString &text)
{
    m_searchText = text;
    if (!text.trimmed().isEmpty())
        plainLoad();
}

void CommunityFeedState::setLiking(qint64 id, bool on)
{
    if (on)
        m_liking.insert(id);
    else
        m_liking.remove(id);
    // Rebuilds the rows, which take their liking flag from m_liking.
    show(m_posts);
}

void CommunityFeedState::like(double id)
{
    (void)likePost(qint64(id));
}

// Returns a copy, which stays valid while a caller waits and m_posts is replaced.
std::optional<CommunityPost> CommunityFeedState::shownPost(qint64 id) const
{
    for (const CommunityPost &p : m_posts)
        if (p.id() == id)
            return p;
    return std::nullopt;
}

// The parameters are taken by value because the coroutine may resume after the caller's own
// objects are gone.
QCoro::Task<Json> sendPostLike(std::shared_ptr<CommunityRepository> repository, CommunityPost post)
{
    if (!repository)
        throw ApiException(QStringLiteral("API_UNAUTHORIZED"), QString());
    co_return co_await repository->like(std::move(post));
}

// Returns the service's answer, or nothing if the post is not shown, a like for it is already
// being sent or the request failed.
QCoro::Task<std::optional<Json>> CommunityFeedState::likePost(qint64 id)
{
    const std::optional<CommunityPost> post = shownPost(id);
    if (!post || m_liking.contains(id))
        co_return std::nullopt;
    QPointer<CommunityFeedState> self(this);
    ViewContext context = ViewContext::of(*this);
    setLiking(id, true);
    // A load in flight would write the old like state back: it is dropped.
    ++m_generation;
    m_loading = false;
    m_plainInFlight = false;
    emit changed();
    std::optional<Json> answer;
    try {
        Json reply = co_await sendPostLike(read(communityRepositoryProvider), *post);
        // The like has gone through even though the page is gone, so the caller still gets the
        // answer.
        if (!self)
            co_return reply;
        // Moved on a second time: a load started while the like was being sent may have read the
        // post before the like counted.
        ++m_generation;
        m_loading = false;
        // Starts from the posts shown now, not those from before the wait. If the post has left
        // the list meanwhile, no entry matches and nothing changes.
        std::vector<CommunityPost> next = m_posts;
        for (CommunityPost &p : next)
            if (p.id() == id)
                p = p.merged(reply);
        // Set without show(), because setLiking below rebuilds the rows from m_posts.
        m_posts = std::move(next);
        answer = std::move(reply);
    } catch (...) {
        if (self && context.prompts())
            context.prompts()->toast(moduleErrorText(context.localizations(), std::current_exception()));
    }
    if (self) {
        setLiking(id, false);
        emit changed();
    }
    co_return answer;
}

// Waits until the pushed page is closed. With reloadAfter the boot data is then fetched again, and
// bootChanged updates the feed.
QCoro::Task<> CommunityFeedState::openRoute(QString location, bool reloadAfter)
{
    const std::shared_ptr<Router> router = read(routerProvider);
    if (!router)
        co_return;
    QPointer<CommunityFeedState> self(this);
    co_await router->pushUntilClosed(location);
    if (self && reloadAfter)
        invalidate(communityBootProvider);
}

void CommunityFeedState::openPost(double id)
{
    if (m_opensPostsItself) {
        emit openPostRequested(id);
        return;
    }
    // The id is cast to an integer first, since QString::number on a double would turn 12345678
    // into "1.23457e+07".
    const QString route = QStringLiteral("/community/post/") + QString::number(qint64(id));
    const std::shared_ptr<Router> router = read(routerProvider);
    if (router && router->hasRoute(route))
        (void)openRoute(route);
}

// Opens the gallery for a post that is still in the list, and hands this object along as the
// source.
void CommunityFeedState::openPhotos(double id, int index)
{
    const std::optional<CommunityPost> post = shownPost(qint64(id));
    if (!post)
        return;
    QVariantMap properties{{QStringLiteral("postId"), id},
                           {QStringLiteral("startIndex"), index},
                           {QStringLiteral("source"), QVariant::fromValue<QObject *>(this)}};
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("community-gallery"), std::move(properties));
}

void CommunityFeedState::openApplication(const QString &route)
{
    const std::shared_ptr<Router> router = read(routerProvider);
    if (!route.isEmpty() && router && router->hasRoute(route))
        (void)openRoute(route);
}

void CommunityFeedState::openCity()
{
    if (boot())
        (void)openRoute(QStringLiteral("/community/city"));
}

void CommunityFeedState::openApplications()
{
    if (showApplications())
        (void)openRoute(QStringLiteral("/applications"));
}

void CommunityFeedState::openSearch()
{
    if (!canSearch())
        return;
    // The tab shown here travels in the query, for example
    // "/community/search?channel=city&kind=reward".
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("channel"), m_channel);
    q.addQueryItem(QStringLiteral("kind"), m_kind);
    const QString path = m_mine ? QStringLiteral("/me/posts/search") : QStringLiteral("/community/search");
    (void)openRoute(path + QLatin1Char('?') + q.toString(QUrl::FullyEncoded));
}

void CommunityFeedState::openCompose()
{
    // The route below has to match the one that showCompose() checks with the router.
    if (!canCompose())
        return;
    (void)openRoute(m_serviceId.isEmpty()
                        ? QStringLiteral("/community/compose")
                        : QStringLiteral("/applications/manage/") + m_serviceId + QStringLiteral("/compose"));
}

void CommunityFeedState::close()
{
    // A may-pop of the router that pushed the page; a page that is not the router's (pushed
    // over the window) closes itself.
    const std::shared_ptr<Router> router = read(routerProvider);
    if (router && router->canPop()) {
        router->pop();
        return;
    }
    emit closeRequested();
}

// ---- what the page shows ------------------------------------------------------------------

CommunityFeedState::Body CommunityFeedState::body() const
{
    // The first match wins, so the order matters: boot problems come before city problems, and an
    // unbound city before a closed one. A failed load takes over the page only when no posts are
    // shown; otherwise the list stays.
    const CommunityBoot *b = boot();
    if (!b)
        return m_boot.isLoading() ? BootLoading : m_boot.hasError() ? BootFailed : Nothing;
    if (!m_mine && m_channel == QLatin1String("city") && m_serviceId.isEmpty() && b->cityId() == 0)
        return Unbound;
    if (!m_mine && m_channel == QLatin1String("city") && m_serviceId.isEmpty() && !b->open)
        return Paused;
    if (m_searching && m_searchText.trimmed().isEmpty())
        return SearchHint;
    if (m_error && m_posts.empty())
        return Failed;
    return List;
}

QString CommunityFeedState::failureText() const
{
    // A boot error comes first, since without boot data no posts were requested.
    if (!boot() && m_boot.hasError())
        return moduleErrorText(AppLocale::instance().localizations(), m_boot.error());
    return feedErrorText(m_error);
}

QString CommunityFeedState::emptyTitle() const
{
    if (m_searching)
        return feedText("没有找到匹配的信息", "No matching posts");
    if (m_mine)
        return feedText("还没有发布信息", "No posts yet");
    if (m_channel != QLatin1String("city"))
        return feedText("这个频道暂时没有可见信息", "No city posts yet");
    return feedText("暂时还没有同城信息", "No city posts yet");
}

QString CommunityFeedState::emptyMessage() const
{
    if (m_searching)
        return feedText("试试其他关键词", "Try another keyword.");
    // With a filter set, the advice is to change it; the invitation to post is kept for an
    // unfiltered feed.
    if (filtersActive())
        return feedText("换个区域或分类，发现更多同城信息。", "Try another area or category.");
    return feedText("本地生活、邻里交流、悬赏互助，都在这里。\n点击右上角 + 发布信息。",
                    "Local life, neighbours and rewards.\nTap + above to share a post.");
}

CommunityFeedState::Footer CommunityFeedState::footer() const
{
    // A cursor other than 0 means there are more pages. Without one, the end is marked from 6
    // posts up; a list of 5 gets no footer.
    if (m_nextBefore != 0)
        return m_loading && !m_posts.empty() ? LoadingMore : LoadMore;
    if (!m_loading && m_posts.size() >= 6)
        return EndOfFeed;
    return NoFooter;
}

QString CommunityFeedState::searchHint() const
{
    if (m_mine)
        return feedText("搜索我的发布", "Search my posts");
    if (m_channel != QLatin1String("city"))
        return feedText("搜索当前频道", "Search posts");
    return feedText("搜索同城信息", "Search posts");
}

QString CommunityFeedState::searchBodyHint() const
{
    if (m_mine)
        return feedText("搜索你发布的标题或正文", "Search post titles and content");
    if (m_channel != QLatin1String("city"))
        return feedText("搜索当前频道的标题或正文", "Search post titles and content");
    return feedText("搜索当前城市的标题或正文", "Search post titles and content");
}

QString CommunityFeedState::title() const
{
    if (!m_serviceId.isEmpty()) {
        if (!m_mine)
            return feedText("应用号内容", "Application posts");
        // The same states as in feedRequest; a state added to one list and not the other would
        // filter without a title, or the reverse.
        static const QStringList states{QStringLiteral("pending"), QStringLiteral("published"),
                                        QStringLiteral("rejected"), QStringLiteral("withdrawn"),
                                        QStringLiteral("removed")};
        const QString base = feedText("内容管理", "Content");
        return states.contains(m_stateFilter) ? base + QStringLiteral(" · ") + postStatusLabel(chinese(), m_stateFilter)
                                              : base;
    }
    if (m_mine)
        return feedText("我的发布", "My posts");
    return QString();
}

QString CommunityFeedState::cityPillText() const
{
    const QString word = feedText("城市圈", "Community");
    const CommunityBoot *b = boot();
    // The city is named once one is bound and has a title, for example "Springfield · Community".
    if (b && b->cityId() >= 1 && !b->cityTitle().isEmpty())
        return b->cityTitle() + QStringLiteral(" · ") + word;
    return word;
}

bool CommunityFeedState::showApplications() const
{
    const std::shared_ptr<Router> router = read(routerProvider);
    return m_serviceId.isEmpty() && router && router->hasRoute(QStringLiteral("/applications"));
}

bool CommunityFeedState::canSearch() const
{
    // Own posts and the other channels can be searched without an open city; the city feed cannot.
    return boot() && (m_mine || m_channel != QLatin1String("city") || cityOpen());
}

bool CommunityFeedState::showCompose() const
{
    // In an application's feed, composing is offered only in its management view. This decides
    // whether the button is there, while canCompose() also asks for an open city.
    if (!(m_serviceId.isEmpty() || m_mine))
        return false;
    const std::shared_ptr<Router> router = read(routerProvider);
    const QString route = m_serviceId.isEmpty()
                              ? QStringLiteral("/community/compose")
                              : QStringLiteral("/applications/manage/") + m_serviceId + QStringLiteral("/compose");
    return router && router->hasRoute(route);
}

bool CommunityFeedState::canCompose() const
{
    return showCompose() && boot() && cityOpen();
}

// The labels keep the order of kindTabs, so an index from the view can go straight to tapTab.
QStringList CommunityFeedState::tabs() const
{
    QStringList labels;
    for (const KindTab &t : kindTabs(chinese(), m_mine))
        labels << t.label;
    return labels;
}

int CommunityFeedState::activeTab() const
{
    // The namespace is needed because the member function hides the free one of the same name.
    return community::activeTab(kindTabs(chinese(), m_mine), m_channel, m_kind);
}

bool CommunityFeedState::showFilterRow() const
{
    return m_channel == QLatin1String("city") && (m_mine || cityOpen());
}

QList<FeedOptionValue> CommunityFeedState::areaOptions() const
{
    // An empty code stands for the whole city and is what chooseArea gets back to clear the
    // district.
    QList<FeedOptionValue> options{{QString(), feedText("全城", "All areas"), m_districtCode.isEmpty()}};
    if (const CommunityBoot *b = boot())
        for (const Json &d : b->districts) {
            const QString code = jsonText(jsonField(d, "code"));
            options.push_back({code, jsonText(jsonField(d, "title")), code == m_districtCode});
        }
    return options;
}

// Empty if the chosen district is not among the options.
QString CommunityFeedState::areaLabel() const
{
    for (const FeedOptionValue &o : areaOptions())
        if (o.selected)
            return o.label;
    return QString();
}

// Two characters such as 全城 give 13 * 2 + 36 = 62, and "All areas" gives 13 * 9 + 36 = 153.
int CommunityFeedState::areaFlex() const
{
    // The share follows the shown option's title ("全城" for the whole city).
    return pillFlex(areaLabel());
}

QList<FeedOptionValue> CommunityFeedState::sortOptions() const
{
    return {{QStringLiteral("newest"), feedText("最新发布", "Newest"), !m_nearest},
            {QStringLiteral("nearest"), feedText("距离最近", "Nearest"), m_nearest}};
}

QString CommunityFeedState::sortLabel() const
{
    // Locating comes first, because m_nearest does not change until a position has arrived.
    if (m_locating)
        return feedText("定位中", "Locating");
    return m_nearest ? feedText("距离最近", "Nearest") : feedText("最新发布", "Newest");
}

bool CommunityFeedState::hasCategories() const
{
    const CommunityBoot *b = boot();
    return b && !b->categories.empty();
}

// Falls back to the general label when no category is chosen or the chosen one is not in the boot
// data.
QString CommunityFeedState::categoryPillLabel() const
{
    if (const CommunityBoot *b = boot())
        for (const Json &c : b->categories)
            if (m_categoryId != 0 && jsonInt(jsonField(c, "id")) == m_categoryId)
                return jsonText(jsonField(c, "title"));
    return feedText("全部分类", "Categories");
}

QString CommunityFeedState::categoryPillTooltip() const
{
    return m_categoryId != 0 ? categoryPillLabel() : feedText("全部分类", "All categories");
}

// The kind counts as a filter but the channel does not.
bool CommunityFeedState::filtersActive() const
{
    return !m_kind.isEmpty() || m_categoryId != 0 || !m_districtCode.isEmpty() || m_nearest;
}

QString CommunityFeedState::locationErrorText() const
{
    return feedErrorText(m_locationError);
}

bool CommunityFeedState::showCategorySection() const
{
    return !m_searching && !m_mine && m_serviceId.isEmpty() && m_channel == QLatin1String("city") && cityOpen() &&
           hasCategories();
}

// The layout is worked out anew on each call. categoryCells, categoryColumns and categoryGrid fit
// together only if the view passes them the same width and height.
CategorySection CommunityFeedState::section(double width, double windowHeight) const
{
    const CommunityBoot *b = boot();
    return b ? categorySectionLayout(chinese(), categoriesOf(b->categories), m_categoryId, m_categoriesExpanded, width,
                                     windowHeight)
             : CategorySection{};
}

QList<CategoryCellValue> CommunityFeedState::categoryCells(double width, double windowHeight) const
{
    QList<CategoryCellValue> out;
    for (const CategoryCell &c : section(width, windowHeight).cells)
        out.push_back({double(c.id), c.title, int(c.kind), c.selected});
    return out;
}

int CommunityFeedState::categoryColumns(double width, double windowHeight) const
{
    return section(width, windowHeight).columns;
}

bool CommunityFeedState::categoryGrid(double width, double windowHeight) const
{
    return section(width, windowHeight).grid;
}

QList<FeedOptionValue> CommunityFeedState::categoryOptions() const
{
    // The "0" entry stands for no category, matching the value chooseCategory stores to clear the
    // filter.
    QList<FeedOptionValue> options{{QStringLiteral("0"), feedText("全部分类", "All categories"), m_categoryId == 0}};
    if (const CommunityBoot *b = boot())
        for (const Category &c : categoriesOf(b->categories))
            options.push_back({QString::number(c.id), c.title, c.id == m_categoryId});
    return options;
}

} // namespace velmora
