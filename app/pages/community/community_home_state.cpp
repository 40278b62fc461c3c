/*
 * Turns the community start data into one of four views for the tab. Both constructors begin the
 * watch, which stores each value in m_boot and emits changed; view, failure text and city title
 * are computed from that field on demand. retry() only invalidates the provider, so its outcome
 * comes back through the same watch.
 */
#include "pages/community/community_home_state.h"

#include "core/format/labels.h"
#include "l10n/app_locale.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/community.h"

namespace velmora {

CommunityHomeState::CommunityHomeState(QObject *parent) : PageState(parent)
{
    start();
}

CommunityHomeState::CommunityHomeState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

void CommunityHomeState::start()
{
    watch(communityBootProvider, [this](const AsyncValue<CommunityBoot> &boot) {
        m_boot = boot;
        emit changed();
    });
}

CommunityHomeState::View CommunityHomeState::view() const
{
    const CommunityBoot *boot = m_boot.valueOrNull();
    // Data goes before an error: a value that still holds data shows the city even if it carries
    // an error, and failureText() then stays empty too.
    if (!boot)
        return m_boot.hasError() ? Failed : Loading;
    return boot->cityId() != 0 ? Bound : Unbound;
}

QString CommunityHomeState::failureText() const
{
    if (m_boot.hasValue() || !m_boot.hasError())
        return QString();
    return moduleErrorText(AppLocale::instance().localizations(), m_boot.error());
}

QString CommunityHomeState::cityTitle() const
{
    const CommunityBoot *boot = m_boot.valueOrNull();
    return boot ? boot->cityTitle() : QString();
}

void CommunityHomeState::retry()
{
    invalidate(communityBootProvider);
}

void CommunityHomeState::changeCity()
{
    if (const auto router = read(routerProvider))
        router->push(QStringLiteral("/community/city"));
}

} // namespace velmora
