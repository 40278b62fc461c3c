/*
 * Loads the community's start data and photo bytes for the signed-in user. A photo request goes
 * through the account's image cache when there is one and otherwise straight to the repository,
 * with the same fetch function serving both paths. The user id is watched in both loaders, so a
 * change of account loads again.
 */
#include "state/community.h"

#include "data/community_repository.h"
#include "data/local/chat_database_providers.h"
#include "state/session.h"

namespace velmora {

std::size_t CommunityPhotoKeyHash::operator()(const CommunityPhotoKey &k) const
{
    // Covers the same four fields that equality compares, so equal keys hash alike and a new
    // revision is a different provider member.
    std::size_t seed = 0;
    seed = hashCombine(seed, k.image);
    seed = hashCombine(seed, k.post);
    seed = hashCombine(seed, k.preview);
    seed = hashCombine(seed, k.revision);
    return seed;
}

QCoro::Task<QByteArray> fetchCommunityImage(std::shared_ptr<CommunityRepository> repository, qint64 post,
                                            qint64 image, bool preview)
{
    co_return co_await repository->image(post, image, preview);
}

namespace {

QCoro::Task<CommunityBoot> loadCommunityBoot(Ref ref)
{
    // Watched for its effect alone; the value is not needed.
    ref.watch(userIdProvider);
    std::shared_ptr<CommunityRepository> repository = ref.read(communityRepositoryProvider);
    co_return co_await repository->bootstrap();
}

QCoro::Task<QByteArray> loadCommunityPhoto(Ref ref, CommunityPhotoKey key)
{
    ref.watch(userIdProvider);
    std::shared_ptr<CommunityRepository> repository = ref.watch(communityRepositoryProvider);
    std::shared_ptr<CommunityImageCache> cache = ref.watch(communityImageCacheProvider);
    if (!cache)
        co_return co_await fetchCommunityImage(std::move(repository), key.post, key.image, key.preview);
    // The cache may call the loader later, so it owns copies of the repository pointer and the
    // key.
    CommunityImageCache::Loader loader = [repository, key] {
        return fetchCommunityImage(repository, key.post, key.image, key.preview);
    };
    // The revision is left out: revisions 1 and 2 of one photo are two provider members that ask
    // the cache for the same image.
    co_return co_await CommunityImageCache::get(std::move(cache), key.post, key.image, key.preview,
                                               std::move(loader));
}

} // namespace

const FutureProvider<CommunityBoot> communityBootProvider{
    "communityBootProvider", [](Ref ref) { return loadCommunityBoot(std::move(ref)); }, Lifetime::AutoDispose};

const Provider<std::shared_ptr<CommunityImageCache>> communityImageCacheProvider{
    "communityImageCacheProvider", [](Ref &ref) -> std::shared_ptr<CommunityImageCache> {
        const std::optional<AccountFolder> folder = ref.watch(accountFolderProvider);
        if (!folder)
            return nullptr;
        return std::make_shared<CommunityImageCache>(*folder);
    }};

const FutureProviderFamily<QByteArray, CommunityPhotoKey, CommunityPhotoKeyHash> communityPhotoProvider{
    "communityPhotoProvider", [](Ref ref, CommunityPhotoKey key) { return loadCommunityPhoto(std::move(ref), key); },
    Lifetime::AutoDispose};

} // namespace velmora
