/*
 * Backs an application's profile page and the card that shares it. Starting the profile subscribes
 * to the directory and the shop status, then loads the record: the local store's followed copy if
 * there is one, otherwise the repository's detail. The base class holds that record, and the
 * labels, actions and routes here read it from there. The card needs only a public id for its link
 * and passes the picture work to the export helpers.
 */
#include "pages/applications/profile_page_state.h"

#include "core/format/format.h"
#include "core/format/share_links.h"
#include "data/application_directory.h"
#include "data/applications_repository.h"
#include "data/local/application_store.h"
#include "l10n/localized_pick.h"
#include "pages/applications/applications_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/applications.h"
#include "ui/card_export.h"
#include "ui/page_navigator.h"
#include "ui/save_as.h"
#include "ui/view_context.h"

#include <QUrl>

namespace velmora {

namespace {

// Encodes "/" as well, so an id stays a single path segment: "a/b" becomes "a%2Fb".
QString profilePathPart(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

} // namespace

ProfileState::ProfileState(QObject *parent) : ApplicationActions(parent)
{
    // Command and record changes arrive on two base-class signals; both are passed on as changed
    // because values such as the certification line and the shop button depend on them.
    connect(this, &ApplicationState::commandChanged, this, &ProfileState::changed);
    connect(this, &ApplicationActions::applicationChanged, this, &ProfileState::changed);
}

ProfileState::ProfileState(ProviderContainer &container, QObject *parent) : ApplicationActions(container, parent)
{
    connect(this, &ApplicationState::commandChanged, this, &ProfileState::changed);
    connect(this, &ApplicationActions::applicationChanged, this, &ProfileState::changed);
}

// Ignored once started: the shop watch and the load are tied to the first id, and a later change
// would mix two applications on one page.
void ProfileState::setPublicId(const QString &id)
{
    if (m_started || id == m_publicId)
        return;
    m_publicId = id;
    Q_EMIT changed();
}

void ProfileState::start()
{
    // A second run would register the watches again.
    if (m_started)
        return;
    m_started = true;
    // Follows, unfollows and the feature switched off elsewhere show at once.
    watch(applicationDirectoryProvider, [this](const AsyncValue<std::shared_ptr<const ApplicationDirectory>> &value) {
        // There are two levels of null here. No value yet gives false and null, while a loaded
        // value holding a null pointer gives true and null, so the two cases stay distinct.
        const auto *directory = value.valueOrNull();
        followDirectory(directory != nullptr, directory ? directory->get() : nullptr);
    });
    if (!m_publicId.isEmpty())
        watch(applicationShopStatusProvider(m_publicId), [this](const AsyncValue<Json> &value) {
            // Only a JSON true opens the shop; a status without a value, or an "open" of 1 or
            // "true", leaves it closed.
            const bool open = value.hasValue() && jsonField(value.value(), "open") == Json(true);
            if (open != m_shopOpen) {
                m_shopOpen = open;
                Q_EMIT changed();
            }
        });
    load();
}

ApplicationTag ProfileState::certificationTag() const
{
    return ApplicationTag(
        applications::certificationTag(hasRecord() ? *application() : Json::object(), appShowsChinese()));
}

QString ProfileState::certificationLine() const
{
    if (!hasRecord())
        return {};
    // The tag's own label: approved only with "certified" true, then pending, rejected, none.
    QString line = certificationTag().label;
    if (jsonField(*application(), "certified") == Json(true)) {
        // A time that formats to nothing adds no separator, so the line is then the label alone.
        const QString at = formatUnixTime(jsonField(*application(), "certified_at"));
        if (!at.isEmpty())
            line += QStringLiteral(" · ") + at;
    }
    return line;
}

// Needs a loaded record, an open shop and a registered route, so the button is not offered where
// the push would find nothing.
bool ProfileState::showShop() const
{
    const std::shared_ptr<Router> router = read(routerProvider);
    return hasRecord() && m_shopOpen && router &&
           router->hasRoute(QStringLiteral("/applications/") + profilePathPart(m_publicId) + QStringLiteral("/shop"));
}

void ProfileState::load()
{
    (void)doLoad();
}

QCoro::Task<> ProfileState::doLoad()
{
    const QPointer<ProfileState> self(this);
    m_loading = true;
    setError(nullptr);
    Q_EMIT changed();
    try {
        std::optional<Json> record;
        if (const std::shared_ptr<LocalApplicationStore> store = read(applicationStoreProvider)) {
            auto reading = store->load();
            const std::optional<ApplicationDirectory> directory = co_await std::move(reading);
            // The object may be destroyed during the wait, so self is tested before the member
            // call mounted().
            if (!self || !mounted())
                co_return;
            if (directory)
                record = directory->followed(m_publicId);
        }
        // Reached with no record when there is no store, no saved directory, or no followed entry
        // for this id.
        if (!record) {
            Json query = Json::object();
            query["public_id"] = m_publicId.toStdString();
            auto asking = read(applicationsRepositoryProvider)->get(QStringLiteral("detail"), std::move(query));
            record = co_await std::move(asking);
            if (!self || !mounted())
                co_return;
        }
        setApplication(std::move(record));
    } catch (...) {
        if (!self || !mounted())
            co_return;
        setError(std::current_exception());
        // Drops any earlier record, so the error is not shown over old details.
        setApplication(std::nullopt);
    }
    // Cleared last, so whoever sees loading end also finds the record or the error in place.
    m_loading = false;
    Q_EMIT changed();
}

// The condition is tested again at the press and has to imply a record, since application() is
// dereferenced right after; the next two actions rely on the same rule.
void ProfileState::follow()
{
    if (followEnabled())
        (void)toggleFollow(*application());
}

void ProfileState::message()
{
    if (showMessage() && !running())
        (void)consult(*application());
}

void ProfileState::recommend()
{
    if (showRecommend())
        (void)recommendToFriends(*application());
}

// Builds the path from the record's own id: "a/b" with "/posts" gives "/applications/a%2Fb/posts".
// Without a record, a router or a matching route, nothing is pushed.
void ProfileState::pushUnder(const QString &part)
{
    if (!hasRecord())
        return;
    const QString location = QStringLiteral("/applications/") +
                             profilePathPart(jsonText(jsonField(*application(), "public_id"))) + part;
    if (const std::shared_ptr<Router> router = read(routerProvider); router && router->hasRoute(location))
        router->push(location);
}

void ProfileState::openShop()
{
    if (showShop())
        pushUnder(QStringLiteral("/shop"));
}

void ProfileState::openPosts()
{
    pushUnder(QStringLiteral("/posts"));
}

// The id goes as a page argument, not as part of a path, so it is not percent-encoded here.
void ProfileState::openCard()
{
    if (hasRecord())
        (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("application-card"),
                            {{QStringLiteral("publicId"), jsonText(jsonField(*application(), "public_id"))},
                             {QStringLiteral("name"), name()}});
}

// --- The card -----------------------------------------------------------------------------------

void ApplicationCardState::setPublicId(const QString &id)
{
    if (m_publicId == id)
        return;
    m_publicId = id;
    Q_EMIT changed();
}

// Full encoding keeps the link plain ASCII for the QR code; an empty id gives no text rather than
// a link to nothing.
QString ApplicationCardState::qrText() const
{
    return m_publicId.isEmpty() ? QString() : applicationShareUri(m_publicId).toString(QUrl::FullyEncoded);
}

// The button's rectangle is taken now, before the task starts, so the task never needs the button.
// The card is held by a QPointer because it may be destroyed while the task runs.
void ApplicationCardState::share(QQuickItem *card, QQuickItem *button, const QString &name)
{
    (void)shareTask(QPointer<QQuickItem>(card), globalRectOf(button), name);
}

void ApplicationCardState::save(QQuickItem *card)
{
    (void)saveTask(QPointer<QQuickItem>(card));
}

QCoro::Task<> ApplicationCardState::shareTask(QPointer<QQuickItem> card, std::optional<QRectF> origin, QString name)
{
    return shareCardPicture(*this, std::move(card), origin, QString::fromLatin1(kApplicationCardImage), std::move(name));
}

QCoro::Task<> ApplicationCardState::saveTask(QPointer<QQuickItem> card)
{
    return saveCardPicture(*this, std::move(card), QString::fromLatin1(kApplicationCardImage));
}

} // namespace velmora
