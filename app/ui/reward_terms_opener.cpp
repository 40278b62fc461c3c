/*
 * Holds one replaceable function for opening reward terms and offers it through a provider, with a
 * fallback that answers none.
 */
#include "ui/reward_terms_opener.h"

#include "core/state/providers.h"
#include "ui/view_context.h"

namespace velmora {

namespace {

// Being local to the function, the opener is constructed on first use, so registering works even
// during static initialisation.
RewardTermsOpener &registered()
{
    static RewardTermsOpener opener;
    return opener;
}

QCoro::Task<std::optional<Json>> noTerms(ViewContext, ProviderContainer &, CommunityBoot, std::optional<Json>)
{
    co_return std::nullopt;
}

} // namespace

void setRewardTermsOpener(RewardTermsOpener opener)
{
    registered() = std::move(opener);
}

const Provider<RewardTermsOpener> rewardTermsOpenerProvider{"rewardTermsOpenerProvider", [](Ref &) {
                                                               // While nothing is registered, noTerms stands in, so
                                                               // callers get something they can call.
                                                               return registered() ? registered()
                                                                                   : RewardTermsOpener(&noTerms);
                                                           }};

} // namespace velmora
