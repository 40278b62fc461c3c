#pragma once

// A notifier that mirrors an observable value of an engine object. Its source watches the
// provider of that object and answers what to observe, or nothing while the object does
// not exist (then the state is the fallback). A replaced object rebuilds the follower,
// which drops the old listener and follows the new holder.
//
//   inline const NotifierProvider<Follow<LinkStatus>> linkStatusProvider{"linkStatusProvider", [] {
//       return std::make_shared<Follow<LinkStatus>>(source, LinkStatus::offline);
//   }};

#include "core/state/providers.h"
#include "core/state/value_holder.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

template <typename T> class Follow final : public Notifier<T> {
public:
    using Source = std::function<std::optional<Observed<T>>(Ref &)>;

    Follow(Source source, T fallback) : m_source(std::move(source)), m_fallback(std::move(fallback)) {}

    T build(Ref &ref) override
    {
        std::optional<Observed<T>> observed = m_source(ref);
        if (!observed)
            return m_fallback;
        std::weak_ptr<Notifier<T>> weak = this->shared_from_this();
        // The state changes inside the holder's own notification.
        auto subscription = std::make_shared<Subscription>(observed->changes.listen([weak](const T &value) {
            if (auto self = weak.lock())
                self->setState(value);
        }));
        ref.onDispose([subscription] { subscription->cancel(); });
        return observed->current();
    }

    // A provider factory for one follower kind.
    static std::function<std::shared_ptr<Follow>()> factory(Source source, T fallback)
    {
        return [source = std::move(source), fallback = std::move(fallback)] {
            return std::make_shared<Follow>(source, fallback);
        };
    }

private:
    Source m_source;
    T m_fallback;
};

} // namespace velmora
