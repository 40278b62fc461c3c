// The community service's answers and the cached image files: the start data (refused only
// with API_RESPONSE_INVALID), posts of a list or alone (a malformed one dropped, never a
// getter that throws), every label over the kept posts, and a cached file's picture decode,
// which never yields more pixels than allowed.
#include "core/api/api_exception.h"
#include "data/community_image_cache.h"
#include "data/community_labels.h"
#include "data/community_models.h"
#include "data/community_repository.h"
#include "fuzz_support.h"

#include <QImage>

using namespace velmora;

namespace {

void labels(const CommunityPost &post)
{
    for (bool chinese : {true, false}) {
        (void)postStatusTag(chinese, post, true);
        (void)postStatusTag(chinese, post, false);
        (void)postRewardLabel(chinese, post);
        (void)postDistanceLabel(chinese, post);
        (void)postPlaceLabel(chinese, post);
        (void)postExpiryLabel(chinese, post, 1'700'000'000);
        (void)postVisibilityLabel(chinese, post.visibility());
        (void)postTimeLabel(chinese, QStringLiteral("zh"), post.shownAt(), 1'700'000'000'000);
    }
    if (const std::optional<QString> tap = postApplicationTap(post))
        FUZZ_CHECK(tap->startsWith(QLatin1String("/applications/")) && !tap->mid(14).contains(QLatin1Char('/')));
    (void)post.audience();
    (void)post.images();
    (void)post.pinPackages();
    (void)post.tipPresets();
    (void)post.tipEnabled();
    (void)post.refreshedToday(1'700'000'000);
    FUZZ_CHECK(squeezeText(post.excerpt(), 160) == post.excerpt());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QImage picture = decodeCommunityImage(bytes, 720, 4'000'000);
    FUZZ_CHECK(picture.isNull() || (picture.width() <= 720 && qint64(picture.width()) * picture.height() <= 4'000'000));

    const Json json = parseJson(bytes);
    if (json.is_discarded())
        return 0;
    try {
        const CommunityBoot boot = CommunityBoot::fromJson(json);
        (void)boot.cityTitle();
        (void)boot.cityId();
        (void)boot.bindingVersion();
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("API_RESPONSE_INVALID"));
    }
    for (const CommunityPost &post : CommunityPost::listOf(jsonField(json, "list")))
        labels(post);
    try {
        const CommunityPost post = CommunityPost::fromJson(json);
        labels(post);
        labels(post.merged(json));
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("API_RESPONSE_INVALID"));
    }
    try {
        (void)communityImageFromAnswer(json);
    } catch (const ApiException &) {
    }
    return 0;
}
