// An application's "manage" answer as the compose page reads it, and a "detail" answer as the
// post it edits: the start data is either refused with the page's own codes or names a city
// of at least 1 and is open; the publish body built from the post always carries its id,
// revision and a list of images.
#include "core/api/api_exception.h"
#include "fuzz_support.h"
#include "pages/community/community_compose_rules.h"

using namespace velmora;
using namespace velmora::community;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (json.is_discarded())
        return 0;
    CommunityBoot community;
    community.verified = true;
    try {
        const CommunityBoot boot = applicationBoot(json, community);
        FUZZ_CHECK(boot.cityId() >= 1);
        FUZZ_CHECK(boot.open);
        FUZZ_CHECK(boot.verified);
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("SERVICE_INACTIVE") || e.code() == QLatin1String("SERVICE_CITY_REQUIRED") ||
                   e.code() == QLatin1String("API_RESPONSE_INVALID"));
    }
    std::optional<CommunityPost> post = CommunityPost::read(json);
    ComposeDraft draft;
    draft.post = post;
    draft.visibility = QStringLiteral("selected");
    if (post) {
        for (const std::int64_t id : post->images())
            draft.photoIds.push_back(id);
        for (const std::int64_t id : post->audience())
            draft.audience.insert(id);
    }
    const Json body = publishBody(draft, QString(32, QLatin1Char('0')));
    FUZZ_CHECK(body["images"].is_array() && body["images"].size() == draft.photoIds.size());
    FUZZ_CHECK(body["id"] == Json(post ? post->id() : 0));
    return 0;
}
