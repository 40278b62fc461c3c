/*
 * Builds a context from a container's prompts and navigator and tells whether its owner can still
 * be used. The owner is held weakly, so a context copied into a coroutine does not keep a view
 * alive.
 */
#include "ui/view_context.h"

#include "core/state/providers.h"
#include "core/state/screen_state.h"
#include "l10n/app_locale.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"

namespace velmora {

ViewContext::ViewContext(QObject *owner, std::shared_ptr<Prompts> prompts, std::shared_ptr<Navigator> navigator)
    : m_owner(owner), m_hadOwner(owner != nullptr), m_prompts(std::move(prompts)),
      m_navigator(std::move(navigator))
{
}

ViewContext ViewContext::of(ScreenState &state)
{
    return of(state.container(), &state);
}

ViewContext ViewContext::of(ProviderContainer &container, QObject *owner)
{
    return ViewContext(owner, container.read(promptsProvider), container.read(navigatorProvider));
}

bool ViewContext::mounted() const
{
    // A context made without an owner belongs to nothing that can close.
    if (!m_hadOwner)
        return true;
    QObject *owner = m_owner.data();
    // The weak pointer turns null when the owner is destroyed; m_hadOwner tells that case from a
    // context that never had one.
    if (!owner)
        return false;
    if (const auto *state = qobject_cast<const ScreenState *>(owner))
        return state->mounted();
    return true;
}

const AppLocalizations &ViewContext::localizations() const
{
    return AppLocale::instance().localizations();
}

} // namespace velmora
