// What an application's page and workbench read from the service: the record's menu, counts,
// to-do items, recent posts and certification label, the tip wallet, a consult answer, a follow
// answer over a record, and a posts page merged with the shown one. Input: any JSON, read as
// each of these.
#include "data/application_command.h"
#include "fuzz_support.h"
#include "pages/applications/account_rules.h"

using namespace velmora;
using namespace velmora::applications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    for (const Json &entry : visibleMenu(json))
        FUZZ_CHECK(velmora::applicationMenuVisible(entry));
    for (const bool chinese : {true, false}) {
        FUZZ_CHECK(overviewCounts(json, &json, chinese).size() >= 4);
        for (const AttentionItem &item : attentionItems(json, &json, chinese))
            FUZZ_CHECK(!item.title.isEmpty() && !item.section.isEmpty());
        recentPosts(&json, chinese);
        certificationTodoLabel(json, chinese);
    }
    const Json board = withTipWallet(json, json);
    FUZZ_CHECK(board.is_object() == json.is_object());
    if (const std::optional<std::int64_t> room = consultRoomOf(json))
        FUZZ_CHECK(*room > 0);
    const Json record = recordAfterFollow(json, json, nullptr);
    FUZZ_CHECK(record.is_object());
    const std::vector<Json> page = castJsonMaps(jsonField(json, "list"));
    FUZZ_CHECK(mergePosts(page, page, true).size() <= page.size());
    headerCertified(json);
    return 0;
}
