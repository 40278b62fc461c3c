// A feed answer as the feed reads it: the lists (a malformed post dropped, a "list" that is
// not a list refused only with API_RESPONSE_INVALID), the removed ids, and every merge and
// sort over what was read, which keeps each id once and never loses a shown post that the
// answer did not remove; and the card texts over the kept posts.
#include "core/api/api_exception.h"
#include "fuzz_support.h"
#include "pages/community/community_feed_rules.h"

#include <QSet>

using namespace velmora;
using namespace velmora::community;

namespace {

bool uniqueIds(const std::vector<CommunityPost> &posts)
{
    QSet<qint64> seen;
    for (const CommunityPost &p : posts)
        if (seen.contains(p.id()))
            return false;
        else
            seen.insert(p.id());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (json.is_discarded())
        return 0;
    FeedReply reply;
    try {
        reply = readFeedReply(json);
    } catch (const ApiException &e) {
        FUZZ_CHECK(e.code() == QLatin1String("API_RESPONSE_INVALID"));
        return 0;
    }
    // What was shown: the first half of the page, once each.
    std::vector<CommunityPost> shown;
    QSet<qint64> ids;
    for (size_t i = 0; i < reply.list.size() / 2; ++i)
        if (!ids.contains(reply.list[i].id())) {
            ids.insert(reply.list[i].id());
            shown.push_back(reply.list[i]);
        }
    for (const FeedOrder order : {FeedOrder{false, false}, FeedOrder{true, false}, FeedOrder{false, true}}) {
        const std::vector<CommunityPost> refreshed = mergeRefresh(shown, reply, order);
        FUZZ_CHECK(uniqueIds(refreshed));
        for (const CommunityPost &p : shown)
            FUZZ_CHECK(reply.removed.contains(p.id()) ||
                       std::any_of(refreshed.begin(), refreshed.end(), [&](const CommunityPost &q) { return q.id() == p.id(); }));
        const std::vector<CommunityPost> more = mergeMore(shown, reply, order);
        FUZZ_CHECK(uniqueIds(more));
        FUZZ_CHECK(more.size() >= shown.size());
    }
    for (const CommunityPost &post : reply.list) {
        for (bool chinese : {true, false}) {
            (void)cardMetaLine(chinese, post, QStringLiteral("zh"), 1'700'000'000'000);
            (void)rewardTagText(chinese, post);
            (void)likeLabel(chinese, post.liked(), post.likeCount());
            (void)replyLabel(chinese, post.commentCount());
        }
        (void)showsTitleLine(post);
        (void)pinInBody(post);
        const PhotoGrid grid = communityPhotosLayout(int(post.images().size()), double(post.id() % 1000));
        FUZZ_CHECK(grid.boxWidth >= 0);
    }
    return 0;
}
