// The answers of the personal card: the token, and what a scanned card opens. Whatever the
// object, the readers give a value; an owner exists exactly when "user" is an object.
#include "data/friend_privacy.h"
#include "data/mine.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    const std::optional<FoundUser> owner = cardLookupResult(json);
    FUZZ_CHECK(owner.has_value() == jsonField(json, "user").is_object());
    if (owner)
        FUZZ_CHECK(*owner == FoundUser::fromJson(json));
    (void)jsonText(jsonField(json, "token"));
    (void)jsonText(jsonField(json, "avatar"));
    return 0;
}
