/*
 * Supplies the texts of a post's share card and turns the card item into a picture to share or
 * save. openCommunitySharePage() creates the state around its own copy of the post, hands it to
 * the page as "pageState" and waits for the push to finish. The buttons call share() and save(),
 * which start the coroutines and drop their tasks.
 */
#include "pages/community/community_share_state.h"

#include "core/format/share_links.h"
#include "data/community_labels.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "ui/card_export.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"
#include "ui/save_as.h"

#include <QPointer>
#include <QQuickItem>

namespace velmora {

CommunitySharePageState::CommunitySharePageState(ProviderContainer &container, CommunityPost post, QObject *parent)
    : PageState(container, parent), m_post(std::move(post))
{
}

QString CommunitySharePageState::author() const
{
    return jsonText(jsonField(m_post.json(), "author")).trimmed();
}

QString CommunitySharePageState::title() const
{
    return postShareTitle(appShowsChinese(), m_post);
}

QString CommunitySharePageState::place() const
{
    return postPlaceLabel(appShowsChinese(), m_post);
}

QString CommunitySharePageState::qrText() const
{
    // An id of 0 or less has no link, so the text is empty.
    return m_post.id() > 0 ? postShareUri(m_post.id()).toString() : QString();
}

// The button's rectangle is measured here, at the press, and goes along as a plain value, so the
// coroutine does not need the button.
void CommunitySharePageState::share(QQuickItem *card, QQuickItem *button)
{
    (void)shareNow(card, globalRectOf(button));
}

void CommunitySharePageState::save(QQuickItem *card)
{
    (void)saveNow(card);
}

QCoro::Task<> CommunitySharePageState::shareNow(QQuickItem *card, std::optional<QRectF> origin)
{
    // The guarded pointer turns null if the card is destroyed while the picture is being made.
    return shareCardPicture(*this, QPointer<QQuickItem>(card), origin, QString::fromLatin1(kImageName), title());
}

QCoro::Task<> CommunitySharePageState::saveNow(QQuickItem *card)
{
    return saveCardPicture(*this, QPointer<QQuickItem>(card), QString::fromLatin1(kImageName));
}

QCoro::Task<> openCommunitySharePage(ViewContext context, ProviderContainer &container, CommunityPost post)
{
    std::optional<PageContent> page = namedPage(QStringLiteral("community-share"));
    // Tested before the state is created, so an unknown page name leaves nothing behind.
    if (!page)
        co_return;
    auto *state = new CommunitySharePageState(container, std::move(post));
    page->properties.insert(QStringLiteral("pageState"), QVariant::fromValue(static_cast<QObject *>(state)));
    PageRequest request{page->page, std::move(page->properties), state};
    auto pushing = pushPage(std::move(context), std::move(request));
    co_await std::move(pushing);
}

} // namespace velmora
