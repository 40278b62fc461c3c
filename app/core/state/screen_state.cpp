/*
 * Ties a screen's state object to one provider container and gathers its provider and stream
 * subscriptions in two lists, which the destructor empties through releaseAll() while the object's
 * members still exist.
 */
#include "core/state/screen_state.h"

#include <stdexcept>

namespace velmora {

namespace {
ProviderContainer &requireCurrent()
{
    auto *container = ProviderContainer::current();
    if (!container)
        throw std::logic_error("no provider container is set for this process");
    return *container;
}
} // namespace

ScreenState::ScreenState(QObject *parent) : ScreenState(requireCurrent(), parent) {}

ScreenState::ScreenState(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(&container)
{
}

ScreenState::~ScreenState()
{
    // Cleared before the release, so a callback that runs while the subscriptions close already
    // sees mounted() as false.
    m_mounted = false;
    releaseAll();
}

ProviderContainer &ScreenState::container() const
{
    return *m_container;
}

void ScreenState::invalidate(const ProviderBase &provider) const
{
    m_container->invalidate(provider);
}

void ScreenState::invalidate(const FamilyBase &family) const
{
    m_container->invalidate(family);
}

void ScreenState::keep(ProviderSubscription subscription)
{
    m_providerSubscriptions.push_back(std::move(subscription));
}

void ScreenState::keep(Subscription subscription)
{
    m_streamSubscriptions.push_back(std::move(subscription));
}

void ScreenState::releaseAll()
{
    // Moved out first: a closing subscription may let a provider dispose and call back.
    auto streams = std::move(m_streamSubscriptions);
    m_streamSubscriptions.clear();
    streams.clear();
    // Taken only after the streams are closed, so a provider subscription kept by a callback
    // during that close is released here too.
    auto providers = std::move(m_providerSubscriptions);
    m_providerSubscriptions.clear();
    providers.clear();
}

} // namespace velmora
