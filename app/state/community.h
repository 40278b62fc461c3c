#pragma once

// The community's providers per signed-in user: the start data, the account's image cache and
// the photo bytes that views watch.

#include "core/state/providers.h"
#include "data/community_image_cache.h"
#include "data/community_models.h"

#include <QByteArray>
#include <memory>

namespace velmora {

class CommunityRepository;

// Fetched again for every signed-in user; dropped when nobody watches it.
extern const FutureProvider<CommunityBoot> communityBootProvider;

struct CommunityPhotoKey {
    qint64 image = 0;
    qint64 post = 0;
    bool preview = true;
    qint64 revision = 0; // in the provider's key only, not in the image key
    bool operator==(const CommunityPhotoKey &) const = default;
};
struct CommunityPhotoKeyHash {
    std::size_t operator()(const CommunityPhotoKey &k) const;
};

// The signed-in account's cache; none while no one is signed in.
extern const Provider<std::shared_ptr<CommunityImageCache>> communityImageCacheProvider;
// The bytes of one photo variant through the cache. A member goes when no view watches it:
// the cache's memory level, not the providers, bounds what is held.
extern const FutureProviderFamily<QByteArray, CommunityPhotoKey, CommunityPhotoKeyHash> communityPhotoProvider;

// The service's bytes for one image variant.
QCoro::Task<QByteArray> fetchCommunityImage(std::shared_ptr<CommunityRepository> repository, qint64 post,
                                            qint64 image, bool preview);

} // namespace velmora
