/*
 * Backs a pager of photos and its like pill with a snapshot of one post. The inputs are set first;
 * start() then takes the post from the source and gives the gallery one item per image. From there
 * like() sends the action through runBusy, and doLike() merges the answer into the snapshot
 * without asking the list for the post again. configChanged tells of the inputs, changed of what
 * comes from the snapshot and the burst flag.
 */
#include "pages/community/community_gallery_state.h"

#include "l10n/localized_pick.h"
#include "pages/community/community_feed_rules.h"
#include "ui/media_preview/media_views.h"

namespace velmora {

CommunityGalleryState::CommunityGalleryState(QObject *parent)
    : PageState(parent), m_gallery(new GalleryState(this))
{
    setUpBurst();
}

CommunityGalleryState::CommunityGalleryState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent), m_gallery(new GalleryState(this))
{
    setUpBurst();
}

void CommunityGalleryState::setUpBurst()
{
    // The big heart of a like; the timer goes with the gallery.
    m_burstTimer.setSingleShot(true);
    m_burstTimer.setInterval(kBurstMs);
    connect(&m_burstTimer, &QTimer::timeout, this, [this] {
        m_burst = false;
        emit changed();
    });
}

CommunityGalleryState::~CommunityGalleryState() = default;

void CommunityGalleryState::setPostIdNumber(double id)
{
    // QML passes the id as a double, so it is compared after the cast: 12.0 against a stored 12
    // emits nothing.
    if (qint64(id) == m_postId)
        return;
    m_postId = qint64(id);
    emit configChanged();
}

void CommunityGalleryState::setStartIndex(int index)
{
    if (index == m_startIndex)
        return;
    m_startIndex = index;
    emit configChanged();
}

void CommunityGalleryState::setSource(QObject *source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit configChanged();
}

CommunityPostSource *CommunityGalleryState::liker() const
{
    // Null without a source, after the source was destroyed (QPointer), or when its class does not
    // list the interface in Q_INTERFACES.
    return m_source ? qobject_cast<CommunityPostSource *>(m_source.data()) : nullptr;
}

void CommunityGalleryState::start()
{
    // Runs from componentComplete(), when QML has set the initial properties. The setters do not
    // call it, so a later change of an input leaves the items as they are.
    m_liker = liker();
    m_post = m_liker ? m_liker->shownPost(m_postId) : std::nullopt;
    std::vector<PreviewItem> items;
    for (const std::int64_t image : m_post ? m_post->images() : std::vector<std::int64_t>())
        items.push_back({std::nullopt, std::nullopt,
                         QStringLiteral("community-%1-%2.jpg").arg(m_postId).arg(image), false});
    m_gallery->setItems(std::move(items), m_startIndex);
    emit changed();
}

QString CommunityGalleryState::likeText() const
{
    return community::likeLabel(appShowsChinese(), liked(), std::max<qint64>(count(), 0));
}

double CommunityGalleryState::imageAt(int page) const
{
    const std::vector<std::int64_t> images = m_post ? m_post->images() : std::vector<std::int64_t>();
    // With three images, pages 0 to 2 give ids, while -1 and 3 give 0.
    return page >= 0 && page < int(images.size()) ? double(images[size_t(page)]) : 0;
}

void CommunityGalleryState::like()
{
    (void)runBusy([this]() -> QCoro::Task<> { co_await doLike(); });
}

QCoro::Task<> CommunityGalleryState::doLike()
{
    CommunityPostSource *source = liker();
    if (!source || !m_post || !m_post->canInteract())
        co_return;
    // The gallery can be closed during the await; no member may be touched after it until self is
    // checked.
    QPointer<CommunityGalleryState> self(this);
    const std::optional<Json> answer = co_await source->likePost(m_postId);
    if (!self || !m_post || !answer || !answer->is_object())
        co_return;
    // Only the like answer's own keys: the post as shown stays as it opened otherwise.
    Json patch = Json::object();
    patch["liked"] = jsonTrue(jsonField(*answer, "liked"));
    if (answer->contains("like_count"))
        patch["like_count"] = (*answer)["like_count"];
    m_post = m_post->merged(patch);
    // Taken from the merged post, so taking a like back hides the heart at once. Another like
    // restarts the running timer for the full 700 ms.
    m_burst = m_post->liked();
    if (m_burst)
        m_burstTimer.start();
    emit changed();
}

} // namespace velmora
