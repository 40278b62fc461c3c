#pragma once

// How the compose page asks for a reward post's errand terms: the terms page lives with the
// errand screens, which put their opener in when the pages are registered; tests put their own.

#include "core/json/json.h"
#include "data/community_models.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ProviderContainer;
class ViewContext;
template <typename T> class Provider;

// The terms map the page closed with, none when it was left.
using RewardTermsOpener = std::function<QCoro::Task<std::optional<Json>>(ViewContext, ProviderContainer &,
                                                                        CommunityBoot, std::optional<Json>)>;
void setRewardTermsOpener(RewardTermsOpener opener);
// The registered opener; without one every request answers none.
extern const Provider<RewardTermsOpener> rewardTermsOpenerProvider;

} // namespace velmora
