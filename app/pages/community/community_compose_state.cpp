/*
 * Drives the compose page from loading to leaving: it fetches the start data and any post being
 * edited, fills the form, runs the photo, location and friend actions, and sends the publication.
 * start() watches the user and sets off doInitialize, whose results reach the form through
 * apply(). User actions run through runBusy, and their errors end up in m_error. m_pending holds a
 * request body whose outcome is not settled; while it is set, publishing sends that body again
 * instead of building a new one. Each coroutine keeps a QPointer to the page and checks it after
 * waiting, before it touches members.
 */
#include "pages/community/community_compose_state.h"

#include "core/api/api_exception.h"
#include "core/api/random.h"
#include "core/format/format.h"
#include "core/format/labels.h"
#include "data/applications_repository.h"
#include "data/attachment_rules.h"
#include "data/chat_models.h"
#include "data/community_repository.h"
#include "data/image_prepare.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/community/community_compose_rules.h"
#include "pages/community/community_feed_rules.h"
#include "pages/community/community_feed_state.h"
#include "pages/community/location_consent.h"
#include "platform/device_location.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/applications.h"
#include "state/community.h"
#include "state/directory.h"
#include "state/errand.h"
#include "state/room_directory.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/people_picker.h"
#include "ui/prompts.h"
#include "ui/reward_terms_opener.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <QFileInfo>
#include <QPointer>

namespace velmora {

using namespace community;

namespace {

QString composeText(const char *zh, const char *en)
{
    return localizedPick(zh, en);
}

// The code is plain Latin-1 but the messages are Chinese literals, so the message has to be read
// as UTF-8.
ApiException failure(const char *code, const char *message)
{
    return ApiException(QString::fromLatin1(code), QString::fromUtf8(message));
}

} // namespace

CommunityComposeState::CommunityComposeState(QObject *parent) : PageState(parent) {}

CommunityComposeState::CommunityComposeState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

CommunityComposeState::~CommunityComposeState()
{
    // The prepared bytes go with the page.
    m_photoBytes.clear();
}

// A negative number means no post, so the page composes a new one: -1 clears the id, 42.0 becomes
// 42. doInitialize reads the id when it loads, so it should be set before start().
void CommunityComposeState::setPostIdNumber(double id)
{
    const std::optional<std::int64_t> next = id < 0 ? std::nullopt : std::optional<std::int64_t>(std::int64_t(id));
    if (next == m_postId)
        return;
    m_postId = next;
    emit configChanged();
}

void CommunityComposeState::setRouteServiceId(const QString &id)
{
    if (id == m_routeServiceId)
        return;
    m_routeServiceId = id;
    emit configChanged();
}

// Runs once; a second run would connect the signals and watch the user twice, and each user change
// would then load twice. Busy and locale changes are passed on as changed() because texts and
// enabled controls depend on them.
void CommunityComposeState::start()
{
    if (m_started)
        return;
    m_started = true;
    connect(this, &PageState::busyChanged, this, &CommunityComposeState::changed);
    connect(&AppLocale::instance(), &AppLocale::localeChanged, this, &CommunityComposeState::changed);
    watch(userIdProvider, [this](const std::optional<qint64> &user) {
        // A repeated notification for the same user must not reload the page.
        if (user == m_userId)
            return;
        // Has to be read before m_userId is overwritten on the next line. The first user only
        // starts a load, as there is no earlier form to clear.
        const bool first = !m_userId.has_value();
        m_userId = user;
        if (!user)
            return;
        if (!first) {
            // Another user starts a fresh page.
            m_title.clear();
            m_body.clear();
            m_photoIds.clear();
            m_photoBytes.clear();
            m_audience.clear();
            m_boot.reset();
            m_post.reset();
            m_pending.reset();
            m_rewardTerms.reset();
            // Makes the next apply() count as a first fill, so the form is filled from the new
            // load instead of being kept.
            m_filled = false;
            emit textChanged();
        }
        initialize();
    });
}

// ---- Loading

void CommunityComposeState::initialize()
{
    (void)doInitialize();
}

// Fetches the start data, then the post when editing, then the application's data when the post
// belongs to one. Everything stays in locals until the last answer is in, so a failed or outdated
// load leaves the form untouched. Each call takes a new generation number: if load 1 is still
// waiting when verify() starts load 2, m_generation is 2 and load 1 drops its result and its
// error.
QCoro::Task<> CommunityComposeState::doInitialize()
{
    // The page can be destroyed during any wait below. The pointer then turns null, and no member
    // may be read before it is checked.
    QPointer<CommunityComposeState> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    emit changed();
    try {
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto booting = repository->bootstrap();
        CommunityBoot boot = co_await std::move(booting);
        std::optional<CommunityPost> post;
        // m_postId is a member, so the page must be known to exist before it is read after the
        // wait above.
        if (self && m_postId) {
            auto fetching = repository->detail(*m_postId);
            post = co_await std::move(fetching);
        }
        if (!self)
            co_return;
        std::optional<QString> appId;
        // The post's own application wins over the one in the route, so an edit stays with the
        // application that posted it.
        if (post && !jsonField(post->json(), "service_id").is_null())
            appId = jsonText(jsonField(post->json(), "service_id"));
        else if (!m_routeServiceId.isEmpty())
            appId = m_routeServiceId;
        std::optional<QString> appName;
        if (appId) {
            const std::shared_ptr<ApplicationsRepository> apps = read(applicationsRepositoryProvider);
            if (!apps)
                throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
            auto managing = apps->get(QStringLiteral("manage"), Json{{"id", appId->toStdString()}});
            const Json manage = co_await std::move(managing);
            // From here on the city, categories and districts are the application's own, while the
            // community's flags carry over.
            boot = applicationBoot(manage, boot);
            if (jsonField(manage, "name").is_string())
                appName = jsonText(jsonField(manage, "name"));
        }
        // Nothing below waits, so once this check passes the state is written in one go and no
        // other load can come in between.
        if (!self || !mounted() || generation != m_generation)
            co_return;
        // Stored ahead of the two checks below, so pageTitle() can name the application even when
        // one of them refuses the load.
        m_serviceId = appId;
        m_serviceName = appName;
        if (post && !post->canEdit())
            throw failure("COMMUNITY_CANNOT_EDIT", "该帖子不能在当前城市重新发布");
        // With ordinary posts switched off only a new personal post may go on, and apply() turns
        // that one into a reward. Application posts and edits stop here.
        if (!boot.allowInformation && (appId || post))
            throw failure("COMMUNITY_INFORMATION_DISABLED", "平台已关闭普通信息发布，目前仅允许发布悬赏帖子");
        // m_filled is read before apply() sets it, so only the first successful load copies the
        // post into the form.
        apply(std::move(boot), std::move(post), !m_filled);
    } catch (...) {
        // m_boot is left alone here. When a reload fails over a filled form, view() therefore
        // still gives the form and errorText() tells what went wrong.
        if (self && mounted() && generation == m_generation)
            m_error = std::current_exception();
    }
    // Only the newest load may end the loading state; an older one finishing early would uncover
    // the page while the newer one still runs.
    if (self && mounted() && generation == m_generation) {
        m_loading = false;
        emit changed();
    }
}

// Stores the loaded data and, on the first fill, copies the post into the form. On later loads it
// only repairs the category: if category 3 was chosen and the new list starts with 5 and has no 3,
// the choice becomes 5. Members are written directly and not through the setters, so neither
// locked() nor the length cut applies to a loaded post.
void CommunityComposeState::apply(CommunityBoot boot, std::optional<CommunityPost> post, bool first)
{
    m_needsVerification = !boot.verified;
    m_boot = std::move(boot);
    m_post = std::move(post);
    // canPublish() accepts nothing but a reward while ordinary posts are off, so the page starts
    // in that mode.
    if (!m_post && !m_serviceId && !m_boot->allowInformation)
        m_rewardMode = true;
    if (!m_categoryId || !first) {
        // A category that is gone from the start data is chosen again.
        if (m_categoryId && !selectedCategory())
            m_categoryId.reset();
    }
    // A later load (retry, verification) keeps what the form holds.
    if (!first) {
        if (!m_categoryId && !m_boot->categories.empty())
            m_categoryId = jsonInt(jsonField(m_boot->categories.front(), "id"));
        return;
    }
    m_filled = true;
    // The post's category comes first, then the first one listed. With an empty list there is no
    // category, and doPublish stops without sending.
    if (m_post && jsonField(m_post->json(), "category_id").is_number_integer())
        m_categoryId = m_post->categoryId();
    else if (!m_boot->categories.empty())
        m_categoryId = jsonInt(jsonField(m_boot->categories.front(), "id"));
    else
        m_categoryId.reset();
    if (!m_post)
        return;
    const Json &p = m_post->json();
    m_expireDays = jsonInt(jsonField(p, "expire_days"));
    m_districtCode = m_post->districtCode();
    m_location = jsonField(p, "location").is_object() ? jsonField(p, "location") : Json();
    m_title = m_post->title();
    // A post without a title opens with the title field switched off.
    m_showTitle = !m_title.isEmpty();
    m_body = m_post->body();
    const QString visibility = m_post->visibility();
    // An empty visibility keeps the value the form already has.
    if (!visibility.isEmpty())
        m_visibility = visibility;
    m_voluntaryReview = jsonTrue(jsonField(p, "voluntary_review"));
    for (const std::int64_t id : m_post->audience())
        m_audience.insert(id);
    // Keeps the post's photo order and skips repeated ids, because removePhoto and the byte map
    // work by id.
    for (const std::int64_t id : m_post->images())
        if (std::find(m_photoIds.begin(), m_photoIds.end(), id) == m_photoIds.end())
            m_photoIds.push_back(id);
    emit textChanged();
}

// Gives null when nothing is loaded or chosen, or when the id is not in the list. The pointer
// leads into m_boot, so use it at once: replacing or resetting m_boot leaves it dangling.
const Json *CommunityComposeState::selectedCategory() const
{
    if (!m_boot || !m_categoryId)
        return nullptr;
    for (const Json &c : m_boot->categories)
        if (jsonInt(jsonField(c, "id")) == *m_categoryId)
            return &c;
    return nullptr;
}

// ---- What the page shows

CommunityComposeState::View CommunityComposeState::view() const
{
    // The order decides what is shown. Loading hides everything, even a filled form; Failed needs
    // m_boot to be empty, so a failed reload does not lead there; a closed community is told
    // before verification is asked for.
    if (m_loading)
        return Loading;
    if (!m_boot)
        return Failed;
    if (!m_boot->open)
        return Closed;
    // The two can differ: a publication refused with COMMUNITY_VERIFY_REQUIRED sets
    // m_needsVerification while m_boot still says verified. apply() brings them together again.
    if (!m_boot->verified || m_needsVerification)
        return Verify;
    return Form;
}

// Asks for a text even when no error is stored, because the failed view needs one; errorText()
// gives an empty string in that case.
QString CommunityComposeState::failureText() const
{
    return m_error ? moduleErrorText(AppLocale::instance().localizations(), m_error)
                   : moduleErrorText(AppLocale::instance().localizations(), std::exception_ptr());
}

QString CommunityComposeState::errorText() const
{
    return m_error ? moduleErrorText(AppLocale::instance().localizations(), m_error) : QString();
}

QString CommunityComposeState::pageTitle() const
{
    // The application's name takes precedence, so editing one of its posts also reads "Post as"
    // and not "Edit post".
    if (m_serviceName && !m_serviceName->isEmpty())
        return localizedPick(QStringLiteral("以 ") + *m_serviceName + QStringLiteral(" 发布"),
                             QStringLiteral("Post as ") + *m_serviceName);
    return m_postId ? composeText("编辑信息", "Edit post") : composeText("发布信息", "New post");
}

bool CommunityComposeState::canPublish() const
{
    return !m_loading && m_boot && m_boot->open && m_boot->verified && (m_boot->allowInformation || m_rewardMode) &&
           !m_needsVerification;
}

QString CommunityComposeState::publishLabel() const
{
    // Comes before the reward test because a kept body is sent again as it is, without another
    // visit to the terms page.
    if (m_pending)
        return composeText("重试本次提交", "Retry");
    return m_rewardMode ? composeText("下一步", "Next") : composeText("发布", "Post");
}

void CommunityComposeState::setRewardMode(bool on)
{
    // Only a new personal post while normal posts are allowed switches kind.
    if (on == m_rewardMode || locked() || !showKindSwitch())
        return;
    m_rewardMode = on;
    // The old messages may be wrong for the new kind: an empty title is fine for an ordinary post
    // but not for a reward. textChanged follows because the hints, limits and counter depend on
    // the kind too.
    m_titleError.clear();
    m_bodyError.clear();
    emit changed();
    emit textChanged();
}

void CommunityComposeState::setTitleText(const QString &text)
{
    if (text == m_title || locked())
        return;
    // Cut to the limit of the current kind, so 70 units become 60 in reward mode. The signal is
    // sent even when the cut text equals the stored one, which lets a field that holds too much
    // take the stored text back.
    m_title = text.left(titleMax());
    emit textChanged();
}

void CommunityComposeState::setBodyText(const QString &text)
{
    if (text == m_body || locked())
        return;
    m_body = text.left(bodyMax());
    emit textChanged();
}

QString CommunityComposeState::titleHint() const
{
    return m_rewardMode ? composeText("悬赏标题", "Reward title") : composeText("标题（可选）", "Title (optional)");
}

int CommunityComposeState::titleMax() const
{
    return titleLimit(m_rewardMode);
}

QString CommunityComposeState::bodyHint() const
{
    return m_rewardMode ? composeText("说清需要的帮助、时间和地点…", "Describe the help, time and place…")
                        : composeText("分享此刻，或说说同城的新鲜事…", "Share a moment or something happening nearby…");
}

int CommunityComposeState::bodyMax() const
{
    return bodyLimit(m_rewardMode);
}

QString CommunityComposeState::counterText() const
{
    // Counts the body as typed, while publishBody trims it, so the number can be higher than the
    // length sent.
    return QString::number(m_body.size()) + QLatin1Char('/') + QString::number(bodyMax());
}

bool CommunityComposeState::counterAlert() const
{
    // The namespace has to be written out: this member has the same name and would hide the free
    // function. The same holds for visibilityText and visibilityOptions below.
    return community::counterAlert(int(m_body.size()), m_rewardMode);
}

QList<ComposePhotoValue> CommunityComposeState::photos() const
{
    QList<ComposePhotoValue> out;
    for (const std::int64_t id : m_photoIds) {
        ComposePhotoValue v;
        v.imageId = double(id);
        // Photos added on this page are shown from their bytes in memory. For the others the value
        // carries the post's id and revision in place of bytes.
        if (const auto it = m_photoBytes.find(id); it != m_photoBytes.end()) {
            v.bytes = it->second;
            v.local = true;
        } else if (m_post) {
            v.postId = double(m_post->id());
            v.revision = double(m_post->revision());
        }
        out.push_back(v);
    }
    return out;
}

QString CommunityComposeState::addCountText() const
{
    // The 6 repeats kComposePhotos, so the two have to change together.
    return m_photoIds.empty() ? QString() : QString::number(m_photoIds.size()) + QStringLiteral("/6");
}

QString CommunityComposeState::categoryValue() const
{
    const Json *c = selectedCategory();
    return c ? jsonText(jsonField(*c, "title")) : composeText("未选择", "Not set");
}

QString CommunityComposeState::categoryGlyph() const
{
    const Json *c = selectedCategory();
    return communityCategoryStyle(c ? jsonInt(jsonField(*c, "id")) : 0, c ? jsonText(jsonField(*c, "title")) : QString())
        .glyph;
}

void CommunityComposeState::setExpireDays(int days)
{
    if (days == m_expireDays || locked())
        return;
    m_expireDays = days;
    emit changed();
}

QList<ChoiceValue> CommunityComposeState::expiryOptions() const
{
    // The value 0 means no expiry; publishBody then leaves the field out altogether.
    return {makeChoice(0, composeText("长期有效", "Long-term")), makeChoice(7, composeText("7 天", "7 days")),
            makeChoice(30, composeText("30 天", "30 days")), makeChoice(90, composeText("90 天", "90 days"))};
}

void CommunityComposeState::setDistrictCode(const QString &code)
{
    if (code == m_districtCode || locked())
        return;
    m_districtCode = code;
    emit changed();
}

QString CommunityComposeState::areaText() const
{
    // The raw code is the fallback when the district is not in the list or nothing is loaded yet.
    // An empty code stands for the whole city, as in areaOptions().
    QString district = m_districtCode;
    if (m_districtCode.isEmpty())
        district = composeText("全城", "Whole city");
    else if (m_boot)
        for (const Json &d : m_boot->districts)
            if (jsonText(jsonField(d, "code")) == m_districtCode)
                district = jsonText(jsonField(d, "title"));
    return (m_boot ? m_boot->cityTitle() : QString()) + QStringLiteral(" · ") + district;
}

QList<ChoiceValue> CommunityComposeState::areaOptions() const
{
    QList<ChoiceValue> out{makeChoice(QString(), composeText("全城（默认）", "Whole city"))};
    if (m_boot)
        for (const Json &d : m_boot->districts)
            out.push_back(makeChoice(jsonText(jsonField(d, "code")), jsonText(jsonField(d, "title"))));
    return out;
}

void CommunityComposeState::setVisibility(const QString &visibility)
{
    if (visibility == m_visibility || locked())
        return;
    m_visibility = visibility;
    emit changed();
}

QString CommunityComposeState::visibilityText() const
{
    return community::visibilityText(appShowsChinese(), m_serviceId.has_value(), m_visibility);
}

QList<ChoiceValue> CommunityComposeState::visibilityOptions() const
{
    QList<ChoiceValue> out;
    for (const QString &v : community::visibilityOptions(m_serviceId.has_value()))
        out.push_back(makeChoice(v, community::visibilityText(appShowsChinese(), m_serviceId.has_value(), v)));
    return out;
}

bool CommunityComposeState::showFriends() const
{
    // Must name the same two settings for which publishBody sends the audience; otherwise friends
    // could be chosen and never sent.
    return m_visibility == QLatin1String("selected") || m_visibility == QLatin1String("exclude");
}

QString CommunityComposeState::friendsText() const
{
    const QString n = QString::number(m_audience.size());
    return localizedPick(QStringLiteral("已选择 ") + n + QStringLiteral(" 位好友"), n + QStringLiteral(" friends selected"));
}

void CommunityComposeState::setShowTitle(bool on)
{
    if (on == m_showTitle || locked())
        return;
    m_showTitle = on;
    // A title switched off is sent empty.
    if (!on)
        m_title.clear();
    emit changed();
    emit textChanged();
}

void CommunityComposeState::setVoluntaryReview(bool on)
{
    if (on == m_voluntaryReview || locked())
        return;
    m_voluntaryReview = on;
    emit changed();
}

// Answers true whenever it cannot tell: without start data or without a category. Only an explicit
// "require_review" of false in the category, in a city that does not require review itself, gives
// false.
bool CommunityComposeState::reviewRequired() const
{
    if (!m_boot || m_boot->cityRequiresReview)
        return true;
    const Json *c = selectedCategory();
    return !c || jsonField(*c, "require_review") != Json(false);
}

// Unlike the setters above it does not ask locked(): doFriends checks that before it begins and
// calls this from within its own action.
void CommunityComposeState::setAudience(std::set<std::int64_t> audience)
{
    m_audience = std::move(audience);
    emit changed();
}

void CommunityComposeState::setCategoryId(std::optional<std::int64_t> id)
{
    if (locked())
        return;
    m_categoryId = id;
    emit changed();
}

QList<FeedOptionValue> CommunityComposeState::categoryOptions() const
{
    QList<FeedOptionValue> out;
    if (m_boot)
        for (const Category &c : categoriesOf(m_boot->categories))
            out.push_back({QString::number(c.id), c.title, m_categoryId && *m_categoryId == c.id});
    return out;
}

void CommunityComposeState::chooseCategory(const QVariant &id)
{
    // categoryOptions() hands ids out as strings, so they are parsed back here; a value that is no
    // number changes nothing.
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (ok)
        setCategoryId(value);
}

// Decides whether leaving needs a question. An unsettled submission or a photo added here counts
// at once. An edit is compared with the loaded post, so undoing a change by hand makes it count as
// untouched; a new post counts as soon as it has a photo or text that is not blank.
bool CommunityComposeState::hasWork() const
{
    if (m_pending || !m_photoBytes.empty())
        return true;
    if (m_post)
        return m_title != m_post->title() || m_body != m_post->body() || m_photoIds != m_post->images();
    return !m_title.trimmed().isEmpty() || !m_body.trimmed().isEmpty() || !m_photoIds.empty();
}

void CommunityComposeState::toast(const QString &text)
{
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(text);
}

void CommunityComposeState::setError(std::exception_ptr error)
{
    m_error = std::move(error);
    emit changed();
}

// Shared wrapper for the photo, location and friend actions: whatever they throw lands in m_error.
// doPublish calls runBusy itself because its handler must also decide what becomes of m_pending.
QCoro::Task<> CommunityComposeState::runAction(BusyAction action)
{
    QPointer<CommunityComposeState> self(this);
    BusyErrorHandler onError = [self](std::exception_ptr error) {
        if (self)
            self->setError(std::move(error));
    };
    auto running = runBusy(std::move(action), QVariant(), std::move(onError));
    co_await std::move(running);
}

// ---- Photos

void CommunityComposeState::pick()
{
    (void)doPick();
}

// Opens the file chooser and passes the chosen files with their sizes to addPhotos, all inside one
// busy action, so an exception from the upload reaches the same error handler.
QCoro::Task<> CommunityComposeState::doPick()
{
    if (locked() || !showAddTile())
        co_return;
    QPointer<CommunityComposeState> self(this);
    BusyAction action = [this, self]() -> QCoro::Task<> {
        m_error = nullptr;
        emit changed();
        Prompts *prompts = ViewContext::of(*this).prompts();
        if (!prompts)
            co_return;
        FileChooserRequest request;
        request.mode = FileChooserRequest::Mode::OpenMany;
        request.title = composeText("添加图片", "Add photos");
        request.nameFilters = {composeText("图片", "Pictures") +
                               QStringLiteral(" (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.JPG *.JPEG *.PNG *.GIF *.WEBP *.BMP)")};
        auto choosing = prompts->chooseFiles(std::move(request));
        const QStringList paths = co_await std::move(choosing);
        if (!self || !mounted())
            co_return;
        std::vector<PickedFile> files;
        std::vector<qint64> lengths;
        for (const QString &path : paths) {
            const QFileInfo info(path);
            files.push_back(PickedFile{path, info.fileName(), std::nullopt});
            // A missing file is given length 0 and so passes the first size test in addPhotos; the
            // read there still follows.
            lengths.push_back(info.exists() ? info.size() : 0);
        }
        co_await addPhotos(std::move(files), std::move(lengths));
    };
    auto running = runAction(std::move(action));
    co_await std::move(running);
}

// Takes the files one at a time through size check, reading, preparing and upload, and adds each
// before starting the next. An exception ends the loop, so if the third file is too big the first
// two stay in the form and the rest are not tried.
QCoro::Task<> CommunityComposeState::addPhotos(std::vector<PickedFile> files, std::vector<qint64> lengths)
{
    QPointer<CommunityComposeState> self(this);
    // With 4 photos present, 2 more are taken and further files are passed over without a message.
    // The lower bound of 0 matters because a post loaded with more than 6 photos would give a
    // negative number, which turns into a huge unsigned one.
    const std::size_t room = std::size_t(std::max<int>(kComposePhotos - int(m_photoIds.size()), 0));
    const QString tooBig = QStringLiteral("请选择 20 MB 以内的图片，上传前会自动压缩");
    for (std::size_t i = 0; i < files.size() && i < room; ++i) {
        if (!self || !mounted())
            co_return;
        // Spares the read when the reported size is already too large. Exactly 20,971,520 bytes
        // still passes.
        if (i < lengths.size() && lengths[i] > kPickedFileBytes)
            throw ApiException(QStringLiteral("COMMUNITY_IMAGE_SIZE"), tooBig);
        // Whatever length was reported, no more than one byte past the limit is read: a pipe
        // or a growing file cannot fill memory.
        auto reading = readPickedFileBytes(files[i], kPickedFileBytes + 1);
        QByteArray bytes = co_await std::move(reading);
        // The one extra byte requested above is what makes this test work: a longer file arrives
        // as 20,971,521 bytes, whereas a read capped at the limit itself would look like a file
        // that fits.
        if (bytes.size() > kPickedFileBytes)
            throw ApiException(QStringLiteral("COMMUNITY_IMAGE_SIZE"), tooBig);
        auto preparing = prepareImage(std::move(bytes), safeFileName(files[i].name), CommunityRepository::kImageBytes, true);
        PreparedImage prepared = co_await std::move(preparing);
        if (!self || !mounted())
            co_return;
        const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
        if (!repository)
            throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
        auto uploading = repository->uploadImage(prepared.bytes, prepared.name);
        const std::int64_t id = co_await std::move(uploading);
        if (!self || !mounted())
            co_return;
        // The service may answer with an id that is already in the form. It is then listed once,
        // and only its bytes are replaced.
        if (std::find(m_photoIds.begin(), m_photoIds.end(), id) == m_photoIds.end())
            m_photoIds.push_back(id);
        // Having bytes here marks the photo as local for photos() and as unsaved work for
        // hasWork().
        m_photoBytes[id] = std::move(prepared.bytes);
        emit changed();
    }
}

void CommunityComposeState::removePhoto(double imageId)
{
    if (locked())
        return;
    const auto id = std::int64_t(imageId);
    m_photoIds.erase(std::remove(m_photoIds.begin(), m_photoIds.end(), id), m_photoIds.end());
    // Does nothing for a photo that came with the post, as such a photo has no bytes in the map.
    m_photoBytes.erase(id);
    emit changed();
}

// ---- Location and friends

void CommunityComposeState::locate()
{
    (void)doLocate();
}

QCoro::Task<> CommunityComposeState::doLocate()
{
    if (locked())
        co_return;
    QPointer<CommunityComposeState> self(this);
    BusyAction action = [this, self]() -> QCoro::Task<> {
        auto locating = locateOnce(ViewContext::of(*this), container());
        const std::optional<CommunityPosition> position = co_await std::move(locating);
        // Without a position, the location chosen earlier stays as it is.
        if (self && mounted() && position) {
            m_location = position->toJson();
            emit changed();
        }
    };
    auto running = runAction(std::move(action));
    co_await std::move(running);
}

void CommunityComposeState::clearLocation()
{
    if (locked())
        return;
    // A null value is what publishBody turns into an explicit null "location", so clearing it in
    // an edit is sent along.
    m_location = Json();
    emit changed();
}

void CommunityComposeState::friends()
{
    (void)doFriends();
}

// Refreshes the contacts before showing them, so the choice is made from a current list.
// Cancelling the picker leaves the audience unchanged.
QCoro::Task<> CommunityComposeState::doFriends()
{
    if (locked())
        co_return;
    QPointer<CommunityComposeState> self(this);
    BusyAction action = [this, self]() -> QCoro::Task<> {
        auto refreshing = notifier(contactsProvider)->refresh();
        co_await std::move(refreshing);
        if (!self || !mounted())
            co_return;
        std::vector<Contact> friends;
        // If the contacts hold no value the list stays empty, and the picker shows its empty text.
        if (const ContactsState *state = read(contactsProvider).valueOrNull())
            friends.assign(state->contacts.begin(), state->contacts.end());
        const std::vector<Contact> candidates = audienceCandidates(friends);
        // Friends who were removed or blocked since the last choice are not preselected. The 100
        // in the title below repeats kAudienceLimit.
        const std::set<std::int64_t> working = audienceWithin(m_audience, candidates);
        PeoplePickRequest request;
        request.title = composeText("选择好友（最多 100 人）", "Choose friends (up to 100)");
        for (const Contact &c : candidates)
            request.candidates.push_back({c.avatar, c.peerId, c.displayName()});
        request.emptyText = composeText("暂无可选择的好友", "No friends to select");
        request.minimum = 0;
        request.maximum = kAudienceLimit;
        request.initial.assign(working.begin(), working.end());
        auto picking = pickPeople(ViewContext::of(*this), std::move(request));
        const std::optional<PeoplePickResult> picked = co_await std::move(picking);
        if (!self || !mounted() || !picked)
            co_return;
        // Ids that are no longer friends are dropped.
        std::set<std::int64_t> chosen;
        // Applies the limit again to the answer. As chosen is a set, a repeated id does not use up
        // a place.
        for (const qint64 id : picked->ids)
            if (int(chosen.size()) < kAudienceLimit)
                chosen.insert(id);
        setAudience(audienceWithin(chosen, candidates));
    };
    auto running = runAction(std::move(action));
    co_await std::move(running);
}

// ---- Publishing

bool CommunityComposeState::validate()
{
    // A hidden title is not checked, and the body check sees it as empty. Both checks run before
    // the result is formed, so both messages can appear together.
    m_titleError = showTitleField() ? titleError(m_rewardMode, m_title).value_or(QString()) : QString();
    m_bodyError = bodyError(m_rewardMode, showTitleField() ? m_title : QString(), m_body, !m_photoIds.empty())
                      .value_or(QString());
    emit changed();
    return m_titleError.isEmpty() && m_bodyError.isEmpty();
}

void CommunityComposeState::publish()
{
    (void)doPublish();
}

// Sends the form, or sends the kept body again when one exists. A new body goes through
// validation, the audience check and, for a reward, the terms page before it is stored in
// m_pending. Success clears m_pending and leaves the page; a refusal by the service clears it so
// the form can be corrected; other failures keep it for a retry.
QCoro::Task<> CommunityComposeState::doPublish()
{
    // One publication from the tap to the answer, the reward terms page included: a second
    // tap opens no second page and sends nothing.
    if (m_publishing || busy())
        co_return;
    if (!m_boot || !m_boot->verified || m_needsVerification)
        co_return;
    QPointer<CommunityComposeState> self(this);
    m_publishing = true;
    // Resets the flag on every way out, whether by an early co_return or an exception. It holds a
    // QPointer because the page may be gone by the time the coroutine ends.
    struct Release {
        QPointer<CommunityComposeState> self;
        ~Release()
        {
            if (self)
                self->m_publishing = false;
        }
    } release{self};
    // A retry skips this whole block: no checks, no terms page and, above all, no new request key.
    if (!m_pending) {
        if (!validate() || !m_categoryId)
            co_return;
        // Only "selected" needs at least one friend; "exclude" with nobody chosen goes through.
        if (m_visibility == QLatin1String("selected") && m_audience.empty()) {
            toast(composeText("请先选择好友", "Choose at least one friend"));
            co_return;
        }
        if (m_rewardMode) {
            const RewardTermsOpener open = read(rewardTermsOpenerProvider);
            auto asking = open(ViewContext::of(*this), container(), *m_boot, m_rewardTerms);
            const std::optional<Json> terms = co_await std::move(asking);
            if (!self || !mounted() || !terms)
                co_return;
            // Kept so that the terms page gets the earlier answer if it is opened again. Closing
            // that page without terms ends the publication before anything is built.
            m_rewardTerms = terms;
        }
        ComposeDraft d;
        d.serviceId = m_serviceId;
        d.post = m_post;
        d.cityId = m_boot->cityId();
        d.bindingVersion = m_boot->bindingVersion();
        d.categoryId = *m_categoryId;
        d.districtCode = m_districtCode;
        d.location = m_location;
        // Follows validate(): a title that is not shown is sent empty.
        d.title = showTitleField() ? m_title : QString();
        d.body = m_body;
        d.visibility = m_visibility;
        d.audience = m_audience;
        d.photoIds = m_photoIds;
        d.voluntaryReview = m_voluntaryReview;
        d.expireDays = m_expireDays;
        d.rewardMode = m_rewardMode;
        d.rewardTerms = m_rewardTerms.value_or(Json::object());
        // Stored before sending, so if the answer is lost the next attempt repeats the same body
        // under the same request key.
        m_pending = publishBody(d, newRequestKey());
        emit changed();
    }
    const Json body = *m_pending;
    const bool reward = m_rewardMode;
    // The action below writes this local through a reference. That holds because this coroutine
    // waits for the action, which keeps its frame alive meanwhile.
    bool published = false;
    BusyAction send = [this, self, body, reward, &published]() -> QCoro::Task<> {
            m_error = nullptr;
            emit changed();
            const std::shared_ptr<CommunityRepository> repository = read(communityRepositoryProvider);
            if (!repository)
                throw ApiException(QStringLiteral("API_UNAUTHORIZED"));
            auto posting = repository->post(QStringLiteral("publish"), body);
            const Json answer = co_await std::move(posting);
            if (!self || !mounted())
                co_return;
            if (reward) {
                invalidate(walletProvider);
                notifier(errandPulseProvider)->bump();
            }
            toast(jsonText(jsonField(answer, "state")) == QLatin1String("pending")
                      ? composeText("已提交，审核通过后展示", "Submitted for review")
                      : composeText("发布成功", "Published"));
            // Dropped only once the answer is in; an exception from the post goes to the handler
            // below with the body still kept.
            m_pending.reset();
            published = true;
    };
    BusyErrorHandler refused = [self](std::exception_ptr error) {
            if (!self)
                return;
            // Set directly and not through setError(), so changed() is sent once, after the flags
            // and m_pending have been brought up to date as well.
            self->m_error = error;
            try {
                // Rethrown only to read the code of an ApiException. Other exceptions need nothing
                // special here and fall through to the decision about m_pending.
                std::rethrow_exception(error);
            } catch (const ApiException &e) {
                if (e.code() == QLatin1String("ERRAND_QUOTE_CHANGED"))
                    self->invalidate(errandBootProvider);
                // Makes view() switch to the verification page although the loaded start data
                // still says verified.
                if (e.code() == QLatin1String("COMMUNITY_VERIFY_REQUIRED"))
                    self->m_needsVerification = true;
            } catch (...) {
            }
            // Dropped only when the service refused it; anything that may have reached it is
            // sent again unchanged.
            if (!keepsSubmission(error))
                self->m_pending.reset();
            emit self->changed();
    };
    auto sending = runBusy(std::move(send), QVariant(), std::move(refused));
    co_await std::move(sending);
    // Leaving waits until the busy action has ended, so the page is not closed from inside its own
    // running action.
    if (self && mounted() && published)
        leave(true);
}

void CommunityComposeState::verify()
{
    QPointer<CommunityComposeState> self(this);
    // The lambda captures nothing and takes its values as parameters, since those are copied into
    // the coroutine's frame. Captures would live in the temporary lambda, which is gone once the
    // first wait returns. The reload follows whatever the outcome of the verification, and apply()
    // keeps what the form holds.
    [](QPointer<CommunityComposeState> self, ViewContext context) -> QCoro::Task<> {
        co_await openVerifyPage(context);
        if (self && self->mounted())
            self->initialize();
    }(self, ViewContext::of(*this));
}

// ---- Leaving

void CommunityComposeState::back()
{
    (void)doBack();
}

QCoro::Task<> CommunityComposeState::doBack()
{
    // Ignores a second back request while the question is open, so it is not asked twice.
    if (m_leaving)
        co_return;
    QPointer<CommunityComposeState> self(this);
    if (hasWork()) {
        m_leaving = true;
        // With an unsettled submission the post may already be public, so the warning differs from
        // the one about losing a draft.
        const QString message = m_pending ? composeText("提交结果尚未确认，帖子可能已经发布。仍要离开吗？",
                                                 "This submission is unconfirmed and may have been published. Leave anyway?")
                                          : composeText("离开后已填写的内容和图片不会保存。", "What you wrote and the photos will not be kept.");
        auto asking = showConfirm(ViewContext::of(*this), composeText("离开", "Leave"), message,
                                  ConfirmOptions{true, composeText("放弃编辑？", "Discard this post?")});
        const bool confirmed = co_await std::move(asking);
        if (!self)
            co_return;
        // Cleared before the answer is looked at, so a user who stays can ask to leave again
        // later.
        m_leaving = false;
        if (!confirmed || !mounted())
            co_return;
    }
    leave(false);
}

void CommunityComposeState::leave(bool published)
{
    // The outcome travels only in this signal; pop() below is given no result.
    emit closeRequested(published);
    // The page is the router's: closing it completes the route the feed awaits.
    const std::shared_ptr<Router> router = read(routerProvider);
    // With no page underneath nothing is popped, and only the signal tells that the page is done.
    if (router && router->canPop())
        router->pop();
}

} // namespace velmora
