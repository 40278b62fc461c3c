#pragma once

// Base of the C++ state classes behind QML screens. It reaches the container, keeps
// every watch, listen and stream subscription it makes, and releases them all when the
// object is destroyed, so a screen that goes away stops hearing about providers at once.

#include "core/state/providers.h"

#include <QObject>
#include <vector>

namespace velmora {

class ScreenState : public QObject {
    Q_OBJECT
public:
    // Uses the process's container, ProviderContainer::current() (QML makes state classes
    // without arguments).
    explicit ScreenState(QObject *parent = nullptr);
    explicit ScreenState(ProviderContainer &container, QObject *parent = nullptr);
    ~ScreenState() override;

    ProviderContainer &container() const;
    // False once the object is being destroyed; check after every co_await (with a QPointer).
    bool mounted() const { return m_mounted; }

    // Calls `onChange` with the current value now and with every later change.
    template <typename P, typename F> void watch(const P &provider, F onChange)
    {
        keep(container().listen(provider, std::move(onChange), true));
    }
    template <typename P, typename F> void listen(const P &provider, F onChange, bool fireImmediately = false)
    {
        keep(container().listen(provider, std::move(onChange), fireImmediately));
    }
    template <typename P> typename P::Value read(const P &provider) const
    {
        return container().read(provider);
    }
    template <typename P> std::shared_ptr<typename P::NotifierType> notifier(const P &provider) const
    {
        return container().notifier(provider);
    }
    void invalidate(const ProviderBase &provider) const;
    void invalidate(const FamilyBase &family) const;

    // Held until destruction or releaseAll().
    void keep(ProviderSubscription subscription);
    void keep(Subscription subscription);
    void releaseAll();

private:
    ProviderContainer *m_container;
    std::vector<ProviderSubscription> m_providerSubscriptions;
    std::vector<Subscription> m_streamSubscriptions;
    bool m_mounted = true;
};

} // namespace velmora
