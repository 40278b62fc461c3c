// The answers of the group join-request and group code operations: join requests, a group's
// code, what a code opens and the join answer. Whatever the object, each reader gives a value;
// flags are set only by a JSON true, and faces come only from objects.
#include "data/group_codes.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json = parseJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;

    const QList<GroupInvite> invites = groupInvitesFromAnswer(json);
    FUZZ_CHECK(invites.size() == qsizetype(jsonMaps(jsonField(json, "list")).size()));
    (void)GroupInvite::fromJson(json);

    const GroupCode code = GroupCode::fromJson(json);
    FUZZ_CHECK(GroupCode::fromJson(Json{{"token", toJson(code.token)},
                                        {"expires_at", code.expiresAt ? Json(*code.expiresAt) : Json(nullptr)}}) == code);

    const GroupPreview preview = GroupPreview::fromJson(json);
    FUZZ_CHECK(preview.joined == (jsonField(json, "joined") == Json(true)));
    FUZZ_CHECK(preview.approval == (jsonField(json, "approval") == Json(true)));
    FUZZ_CHECK(preview.faces.size() == qsizetype(jsonMaps(jsonField(json, "faces")).size()));

    const GroupJoinResult joined = GroupJoinResult::fromJson(json);
    FUZZ_CHECK(joined.pending == (jsonField(json, "pending") == Json(true)));
    return 0;
}
