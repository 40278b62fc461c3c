// A "comments" answer as a post's page reads it: merged into shown replies in each mode and
// then threaded. Every id is kept once, a refresh never loses a shown reply the answer did
// not remove, and every reply lands in exactly one thread (cycles and missing parents
// included).
#include "fuzz_support.h"
#include "pages/community/community_detail_rules.h"

#include <QSet>
#include <algorithm>
#include <limits>

using namespace velmora;
using namespace velmora::community;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (json.is_discarded())
        return 0;
    const std::vector<Json> shown{Json{{"id", 3}, {"reply_to", 0}}, Json{{"id", 2}, {"reply_to", 3}},
                                  Json{{"id", 1}, {"reply_to", 2}}};
    QSet<qint64> removed;
    const Json &gone = jsonField(json, "removed_ids");
    for (const Json &id : gone.is_array() ? gone : Json::array())
        removed.insert(jsonInt(id));
    for (const ReplyLoad mode : {ReplyLoad::First, ReplyLoad::More, ReplyLoad::Refresh}) {
        const std::vector<Json> merged = mergeReplies(shown, json, mode);
        QSet<qint64> ids;
        qint64 last = std::numeric_limits<qint64>::max();
        for (const Json &r : merged) {
            const qint64 id = jsonInt(jsonField(r, "id"));
            FUZZ_CHECK(!ids.contains(id));
            FUZZ_CHECK(id <= last);
            ids.insert(id);
            last = id;
        }
        if (mode == ReplyLoad::Refresh)
            for (const Json &r : shown)
                FUZZ_CHECK(ids.contains(jsonInt(jsonField(r, "id"))) || removed.contains(jsonInt(jsonField(r, "id"))));
        size_t lines = 0;
        for (const ReplyThread &t : replyThreads(merged))
            lines += 1 + t.replies.size();
        FUZZ_CHECK(lines == merged.size());
    }
    (void)tipAmountAccepted(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(std::min<size_t>(size, 64))));
    return 0;
}
