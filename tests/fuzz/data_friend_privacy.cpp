// The friend-privacy answers: a resolved person (every field read leniently, never a failure)
// and a page of the block list (refused with its format error, or entries that are objects
// and a cursor that is the answer's integer or 0).
#include "core/api/format_exception.h"
#include "data/friend_privacy.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;

    const FoundUser found = FoundUser::fromJson(json);
    FUZZ_CHECK(found == FoundUser::fromJson(json));
    (void)privacyFlag(json, "blocked_by_me");

    try {
        const BlockPage page = readBlockPage(json);
        for (const Json &entry : page.entries)
            FUZZ_CHECK(entry.is_object());
        const Json &next = jsonField(json, "next_before");
        FUZZ_CHECK(next.is_null() ? page.nextBefore == 0 : next.is_number_integer());
        FUZZ_CHECK(jsonField(json, "list").is_array());
    } catch (const FormatException &e) {
        FUZZ_CHECK(e.message() == QStringLiteral("Invalid block list"));
    }
    return 0;
}
